/*
 * Forwards the list calls to handlers from a table kept by copy; with an empty slot, or after
 * installing null, they do nothing.
 */
#include "extras/bbslist/bbslist.h"

namespace {

BBSLISTCMDS g_cmds = {};

}  // namespace

void install_bbslist_cmds(const BBSLISTCMDS* cmds) { g_cmds = cmds != nullptr ? *cmds : BBSLISTCMDS{}; }

void list_bbslist(const char* data)
{
    if (g_cmds.list_bbslist) g_cmds.list_bbslist(data);
}
void browse_bbslist(const char* data)
{
    if (g_cmds.browse_bbslist) g_cmds.browse_bbslist(data);
}
void add_bbslist_entry()
{
    if (g_cmds.add_bbslist_entry) g_cmds.add_bbslist_entry();
}
