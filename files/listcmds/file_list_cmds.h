// Menu commands on file lists and file areas: listings, scans and search,
// adding, deleting, moving, sorting, validating, re-syncing and packing,
// the area and entry editors and the generated lists. Each takes the
// command's data text (NUL-terminated, possibly empty).
#pragma once

#include <cstdint>

int16_t scan_file_lists(const char* data, int16_t mode);  // 401 (0), 402 (1), 404 (3)
int16_t list_file_area(const char* data);                 // 403
int16_t search_file_lists(const char* data);              // 408
int16_t add_files(const char* data);                      // 409
int16_t delete_file_entries(const char* data);            // 410
int16_t delete_own_uploads(const char* data);             // 411
void sort_file_lists(const char* data);                   // 412
int32_t edit_file_area(const char* data);                 // 413
int32_t edit_file_entry(const char* data);                // 424
int16_t rebuild_file_list(const char* data);              // 425
int16_t move_files(const char* data);                     // 426
int32_t generate_file_lists(const char* data);            // 430
int16_t validate_files(int16_t all);                      // 432 (0), 433 (1)
int16_t resync_file_lists(const char* data);              // 436
// Packs the extended descriptions of every file area (maintenance event).
int16_t pack_ext_descs();

// 1 when the options hold "/AG" (any case), or hold "/GA" and the caller
// answers yes to prompt 52 "search all groups" (Enter = yes); else 0.
int16_t ask_all_groups(const char* options);

// The file-list layer installs its commands here (the whole table). Null
// members and a null table are "nothing done": the command returns 0.
struct FILELISTCMDS {
    int16_t (*scan_file_lists)(const char* data, int16_t mode);
    int16_t (*list_file_area)(const char* data);
    int16_t (*search_file_lists)(const char* data);
    int16_t (*add_files)(const char* data);
    int16_t (*delete_file_entries)(const char* data);
    int16_t (*delete_own_uploads)(const char* data);
    void (*sort_file_lists)(const char* data);
    int32_t (*edit_file_area)(const char* data);
    int32_t (*edit_file_entry)(const char* data);
    int16_t (*rebuild_file_list)(const char* data);
    int16_t (*move_files)(const char* data);
    int32_t (*generate_file_lists)(const char* data);
    int16_t (*validate_files)(int16_t all);
    int16_t (*resync_file_lists)(const char* data);
    int16_t (*pack_ext_descs)();
};

void install_file_list_cmds(const FILELISTCMDS* cmds);

// The yes/no question of ask_all_groups: prompt_yes_no (prompt, mode) ->
// 1 yes, 0 no, -1 the call ended. Until installed no question is asked
// and the answer is 0.
using PromptYesNoFn = int16_t (*)(uint16_t prompt, uint16_t mode);
void install_file_list_prompt(PromptYesNoFn fn);
