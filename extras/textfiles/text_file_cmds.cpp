// Entry points of the text-file commands; their bodies install themselves.
#include "extras/textfiles/text_files.h"

namespace {

TEXTFILECMDS g_cmds = {};

}  // namespace

// The table is copied, so the argument need not outlive the call. A null pointer empties it, and
// every command below then does nothing.
void install_text_file_cmds(const TEXTFILECMDS* cmds) { g_cmds = cmds != nullptr ? *cmds : TEXTFILECMDS{}; }

void edit_file_fullscreen(const char* data)
{
    if (g_cmds.edit_file_fullscreen) g_cmds.edit_file_fullscreen(data);
}
void delete_disk_files(const char* data)
{
    if (g_cmds.delete_disk_files) g_cmds.delete_disk_files(data);
}
void purge_inactive_users(const char* data)
{
    if (g_cmds.purge_inactive_users) g_cmds.purge_inactive_users(data);
}
void add_dated_entry(const char* data)
{
    // Each entry is tested on its own, so a partly filled table is allowed.
    if (g_cmds.add_dated_entry) g_cmds.add_dated_entry(data);
}
