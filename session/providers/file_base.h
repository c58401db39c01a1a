// What the session engine and the message system ask of the file areas and
// transfers. The file layer installs its table once at start-up; members
// still to be built keep FILEBASE_NOT_BUILT's: what a caller asks for says
// it is not available yet (one line to the caller, one to the caller log),
// what runs on its own does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/userrec.h"

struct FILEBASE {
    // 100 x uploads / (downloads + extra), and the same over KB; when either
    // count is 0 both get one added; at most 65535. Not built: 0.
    uint16_t (*calc_file_ratio)(const USERREC* user, int32_t extra_downloads);
    uint16_t (*calc_kb_ratio)(const USERREC* user, int32_t extra_kb);
    // 1 when the current user passes the Sponsor SACS of file area n.
    // Not built: 0.
    int16_t (*is_file_area_sponsor)(int16_t area);
    // Name of file area n (its defaults when it does not exist) into dest
    // (at least 31 bytes). Not built: empty.
    void (*get_file_area_name)(char* dest, int16_t area);
    // The file area's own transfer menu screen ("tarea<n>" when it exists,
    // else "filexfer") into out (82 bytes). Not built: empty.
    void (*get_xfer_menu_name)(int16_t area, char* out);
    // Name of the current user's default protocol into dest (size bytes),
    // the default text when there is none. Not built: the default text.
    void (*get_protocol_name)(const char* default_text, char* dest, size_t size);
    // Empties the node's temporary directory (before each wait for a call,
    // after a post, when an editor is aborted; 0, or -1 when an entry
    // could not be deleted), and the caller's download batch queue. Not
    // built: nothing.
    int16_t (*clear_temp_dir)();
    void (*clear_batch_queue)();
    // Runs a command line with standard output in the named file ("nul"
    // when none) and standard input from one when named; mode 0 echoes the
    // command to the caller first. The child's exit code, negative when it
    // did not start. Not built: not available, -1.
    int16_t (*run_redirected)(const char* command, const char* output, const char* input, int16_t mode);
    // The sysop's list editors of prtcls.dat and archive.dat. Not built:
    // not available.
    void (*edit_protocols)();
    void (*edit_archivers)();
    // Receives an upload with built-in transfer type 0..6 (X C K Y B G Z)
    // into the node's temporary directory, into path when one is given
    // (it must lie there), showing the transfer window; text names the
    // protocol in the prompts. The number of files received, -1 when none
    // came. Not built: not available, -1.
    int16_t (*receive_internal)(int16_t type, const char* path, const char* text);
    // Packs the extended descriptions of every file area (maintenance).
    // Not built: nothing packed, one caller-log line.
    int16_t (*pack_ext_descs)();
    // The caller chooses a default protocol for both directions: its key,
    // 0 when none was chosen. Not built: not available, 0.
    char (*ask_protocol_key)();
    // The caller uploads: options as menu command 406 takes them (an area
    // number, or a directory path ending in a backslash that receives the
    // files with no list entries and no credit). The number of files
    // taken. Not built: not available, 0.
    int16_t (*upload_files)(const char* options);
    // Sends every file of a directory (DOS form) to the caller, free; with
    // delete_after the files and the directory go once sent. 0 when
    // nothing was offered. Not built: not available, 0.
    int16_t (*download_directory)(const char* directory, int16_t delete_after);
    // At the node's start: the uploads a node that stopped left waiting
    // are listed, finished or kept as failed, each logged; how many there
    // were. Not built: nothing, 0.
    int16_t (*take_in_received_files)();
};

// The members by name, in order (the list of what is not built yet).
inline constexpr const char* FILEBASE_MEMBERS[] = {
    "calc_file_ratio",    "calc_kb_ratio",         "is_file_area_sponsor", "get_file_area_name", "get_xfer_menu_name",
    "get_protocol_name",  "clear_temp_dir",        "clear_batch_queue",    "run_redirected",     "edit_protocols",
    "edit_archivers",     "receive_internal",      "pack_ext_descs",       "ask_protocol_key",   "upload_files",
    "download_directory", "take_in_received_files"};
static_assert(sizeof(FILEBASE) == sizeof FILEBASE_MEMBERS / sizeof FILEBASE_MEMBERS[0] * sizeof(void (*)()));

extern const FILEBASE FILEBASE_NOT_BUILT;

const FILEBASE& file_base();
// Replaces the whole table.
void install_file_base(const FILEBASE& table);
