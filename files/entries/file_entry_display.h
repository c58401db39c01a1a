// Showing one file list entry through a prompt with 30 data items, the
// way every listing, scan, search and the download queue show entries.
#pragma once

#include <cstdint>

#include "layouts/filearea.h"

constexpr int FILE_ENTRY_ITEMS = 30;

// Builds the 30 items of the entry and shows them with the prompt spec
// (":" and an internal prompt number, or a prompt name). number < 0: no
// entry number. A negative threshold is silent (its absolute value is the
// threshold, nothing is shown). With skip_offline an entry whose size is
// unknown is not shown. Result: the size when known, 0 when not, -1 when the
// date threshold rejects the entry. The current loaded area becomes area.
int32_t display_file_entry(const char* prompt_spec, FILEENTRY* entry, int32_t number, int16_t area,
                           int16_t skip_offline, int32_t threshold);

// Builds the items without showing them (the listing and the tests share
// it); items left absent are null. free_file_entry_items frees them.
void build_file_entry_items(FILEENTRY* entry, int32_t number, int16_t area, char* items[FILE_ENTRY_ITEMS]);
void free_file_entry_items(char* items[FILE_ENTRY_ITEMS]);
