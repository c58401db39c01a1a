#include "session/providers/file_base.h"

#include <cstdio>

#include "session/paths/not_available.h"

namespace {

uint16_t no_ratio(const USERREC*, int32_t) { return 0; }
int16_t not_sponsor(int16_t) { return 0; }
void no_area_name(char* dest, int16_t) { dest[0] = '\0'; }
void no_menu_screen(int16_t, char* out) { out[0] = '\0'; }
// A null default text becomes an empty name, since a null must not reach "%s".
void default_protocol_name(const char* default_text, char* dest, size_t size)
{
    std::snprintf(dest, size, "%s", default_text ? default_text : "");
}
int16_t nothing_deleted() { return 0; }
void nothing() {}
// The result is negative because 0 would read as a program that ran and ended well.
int16_t no_run(const char*, const char*, const char*, int16_t)
{
    report_not_available("Running outside programs");
    return -1;
}
void no_protocol_editor() { report_not_available("The protocol editor"); }
void no_archiver_editor() { report_not_available("The archiver editor"); }
// Returns -1 for no files, unlike no_upload below, which returns 0; callers must test each by its
// own convention.
int16_t no_receive(int16_t, const char*, const char*)
{
    report_not_available("File transfers");
    return -1;
}
char no_protocol_choice()
{
    report_not_available("Choosing a protocol");
    return 0;
}
int16_t no_upload(const char*)
{
    report_not_available("Uploading files");
    return 0;
}
int16_t no_download(const char*, int16_t)
{
    report_not_available("Downloading files");
    return 0;
}
int16_t no_pack()
{
    note_not_available("Packing extended file descriptions");
    return 0;
}

constexpr FILEBASE NOT_BUILT = {
    .calc_file_ratio = no_ratio,
    .calc_kb_ratio = no_ratio,
    .is_file_area_sponsor = not_sponsor,
    .get_file_area_name = no_area_name,
    .get_xfer_menu_name = no_menu_screen,
    .get_protocol_name = default_protocol_name,
    .clear_temp_dir = nothing_deleted,
    .clear_batch_queue = nothing,
    .run_redirected = no_run,
    .edit_protocols = no_protocol_editor,
    .edit_archivers = no_archiver_editor,
    .receive_internal = no_receive,
    .pack_ext_descs = no_pack,
    .ask_protocol_key = no_protocol_choice,
    .upload_files = no_upload,
    .download_directory = no_download,
    .take_in_received_files = nothing_deleted,
};

FILEBASE installed = NOT_BUILT;

}  // namespace

const FILEBASE FILEBASE_NOT_BUILT = NOT_BUILT;

const FILEBASE& file_base() { return installed; }
// Overwrites every member, so a table that fills only some must be built from FILEBASE_NOT_BUILT
// to avoid null calls.
void install_file_base(const FILEBASE& table) { installed = table; }
