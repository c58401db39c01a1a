// Entry points of the download frame. The frame (listing the queue,
// choosing the protocol, sending, logging) installs itself here; until
// then each command does nothing.
#include "files/downloads/downloads.h"

namespace {

DOWNLOADCMDS g_cmds = {};

}  // namespace

void install_download_cmds(const DOWNLOADCMDS* cmds) { g_cmds = cmds != nullptr ? *cmds : DOWNLOADCMDS{}; }

void show_batch_queue()
{
    if (g_cmds.show_batch_queue) g_cmds.show_batch_queue();
}
void edit_batch_queue()
{
    if (g_cmds.edit_batch_queue) g_cmds.edit_batch_queue();
}
void download_files()
{
    if (g_cmds.download_files) g_cmds.download_files();
}
void tag_files(int16_t area)
{
    if (g_cmds.tag_files) g_cmds.tag_files(area);
}
void download_named_files()
{
    if (g_cmds.download_named_files) g_cmds.download_named_files();
}
void download_by_path(const char* data)
{
    if (g_cmds.download_by_path) g_cmds.download_by_path(data);
}
void download_directory(const char* directory, int16_t delete_after)
{
    if (g_cmds.download_directory) g_cmds.download_directory(directory, delete_after);
}
