// The records of the run that the platform reads and sets: the
// configuration, the call's session record, the run options and the node
// number. The program says where they live (the session's run state); until
// it does, the platform works on a zeroed set of its own, as tools and the
// platform's own tests expect.
#pragma once

#include <cstdint>

#include "layouts/config.h"
#include "layouts/runopts.h"
#include "layouts/session.h"

struct RUNRECORDS {
    CONFIG* config;
    SESSION* session;
    RUNOPTS* runopts;
    const int16_t* node_number;  // 0..255; 0 = a single node without file sharing
};

// Points the platform at the program's records; null members put the
// platform's own zeroed record of that kind back.
void install_run_records(const RUNRECORDS& records);

CONFIG& run_config();
SESSION& run_session();
RUNOPTS& run_options();
int run_node_number();
