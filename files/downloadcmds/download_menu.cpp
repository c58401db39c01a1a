// The download menu commands.
#include "files/downloadcmds/download_commands.h"
#include "session/dispatch/dispatch.h"
#include "store/records/runstate.h"

// Each handler passes control to one queue or download routine and returns FEATURE_DONE whatever
// that routine reports, so the dispatcher cannot tell an empty queue or a refused file from a
// finished download.
int download_command(MENUCMD*)
{
    download_files();
    return FEATURE_DONE;
}

int tag_files_command(MENUCMD*)
{
    tag_files(static_cast<int16_t>(run_state().session.file_area));
    return FEATURE_DONE;
}

int list_queue_command(MENUCMD*)
{
    show_batch_queue();
    return FEATURE_DONE;
}

int edit_queue_command(MENUCMD*)
{
    edit_batch_queue();
    return FEATURE_DONE;
}

int clear_queue_command(MENUCMD*)
{
    clear_batch_queue();
    return FEATURE_DONE;
}

int download_named_command(MENUCMD*)
{
    download_named_files();
    return FEATURE_DONE;
}

int download_path_command(MENUCMD* command)
{
    // Null or empty data is accepted: download_by_path then queues nothing.
    download_by_path(command->data);
    return FEATURE_DONE;
}
