// Entry points of the file-list commands; the file-list layer installs
// their bodies.
#include "files/listcmds/file_list_cmds.h"

namespace {

// The pointers used below start out null, so a command called before a table is installed does
// nothing and answers 0.
FILELISTCMDS g_cmds = {};

// A is deduced from the function pointer and V from the arguments, so an argument only has to
// convert to its parameter's type. An empty slot answers R{0}, which void has no form of; that is
// why sort_file_lists tests its pointer itself.
template <typename R, typename... A, typename... V>
R call_or_zero(R (*fn)(A...), V... args)
{
    return fn != nullptr ? fn(args...) : R{0};
}

}  // namespace

// Copies the table, so the caller's need not outlive the call. Each call replaces the whole table,
// and null empties it again.
void install_file_list_cmds(const FILELISTCMDS* cmds) { g_cmds = cmds != nullptr ? *cmds : FILELISTCMDS{}; }

int16_t scan_file_lists(const char* data, int16_t mode) { return call_or_zero(g_cmds.scan_file_lists, data, mode); }
int16_t list_file_area(const char* data) { return call_or_zero(g_cmds.list_file_area, data); }
int16_t search_file_lists(const char* data) { return call_or_zero(g_cmds.search_file_lists, data); }
int16_t add_files(const char* data) { return call_or_zero(g_cmds.add_files, data); }
int16_t delete_file_entries(const char* data) { return call_or_zero(g_cmds.delete_file_entries, data); }
int16_t delete_own_uploads(const char* data) { return call_or_zero(g_cmds.delete_own_uploads, data); }
void sort_file_lists(const char* data)
{
    if (g_cmds.sort_file_lists) g_cmds.sort_file_lists(data);
}
int32_t edit_file_area(const char* data) { return call_or_zero(g_cmds.edit_file_area, data); }
int32_t edit_file_entry(const char* data) { return call_or_zero(g_cmds.edit_file_entry, data); }
int16_t rebuild_file_list(const char* data) { return call_or_zero(g_cmds.rebuild_file_list, data); }
int16_t move_files(const char* data) { return call_or_zero(g_cmds.move_files, data); }
int32_t generate_file_lists(const char* data) { return call_or_zero(g_cmds.generate_file_lists, data); }
int16_t validate_files(int16_t all) { return call_or_zero(g_cmds.validate_files, all); }
int16_t resync_file_lists(const char* data) { return call_or_zero(g_cmds.resync_file_lists, data); }
int16_t pack_ext_descs() { return g_cmds.pack_ext_descs != nullptr ? g_cmds.pack_ext_descs() : 0; }
