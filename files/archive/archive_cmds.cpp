// Entry points of the archive commands; the archive layer installs them.
#include "files/archive/archives.h"

namespace {

// Empty until something is installed. Until then the void entry points do nothing.
ARCHIVECMDS g_cmds = {};

}  // namespace

// The table is copied, so the caller's own need not outlive the call. Null takes all commands out
// again.
void install_archive_cmds(const ARCHIVECMDS* cmds) { g_cmds = cmds != nullptr ? *cmds : ARCHIVECMDS{}; }

// With no handler installed the result is -1, so the caller sees a failure rather than a run that
// never happened.
int16_t run_redirected(const char* command, const char* output, const char* input, int16_t mode)
{
    return g_cmds.run_redirected ? g_cmds.run_redirected(command, output, input, mode) : -1;
}
void edit_archivers()
{
    if (g_cmds.edit_archivers) g_cmds.edit_archivers();
}
void view_archives(const char* data)
{
    if (g_cmds.view_archives) g_cmds.view_archives(data);
}
void repack_area_file(const char* data)
{
    if (g_cmds.repack_area_file) g_cmds.repack_area_file(data);
}
void merge_duplicates(const char* data)
{
    if (g_cmds.merge_duplicates) g_cmds.merge_duplicates(data);
}
void browse_area_archive(const char* data)
{
    if (g_cmds.browse_area_archive) g_cmds.browse_area_archive(data);
}
void test_all_archives(const char* data)
{
    if (g_cmds.test_all_archives) g_cmds.test_all_archives(data);
}
void test_area_archives(int16_t area, const char* data)
{
    if (g_cmds.test_area_archives) g_cmds.test_area_archives(area, data);
}
