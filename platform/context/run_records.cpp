/*
 * Holds four pointers, each aimed at the program's record or at one kept here, so the accessors
 * have no null to test for.
 */
#include "platform/context/run_records.h"

namespace {

CONFIG own_config{};
SESSION own_session{};
RUNOPTS own_runopts{};
const int16_t OWN_NODE = 0;

RUNRECORDS records = {&own_config, &own_session, &own_runopts, &OWN_NODE};

}  // namespace

void install_run_records(const RUNRECORDS& given)
{
    // Sets all four each time: a null drops the record installed before. Nothing clears the own
    // record when it returns.
    records.config = given.config ? given.config : &own_config;
    records.session = given.session ? given.session : &own_session;
    records.runopts = given.runopts ? given.runopts : &own_runopts;
    records.node_number = given.node_number ? given.node_number : &OWN_NODE;
}

CONFIG& run_config() { return *records.config; }
SESSION& run_session() { return *records.session; }
RUNOPTS& run_options() { return *records.runopts; }
int run_node_number() { return *records.node_number; }
