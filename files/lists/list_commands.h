// The sysop's list maintenance menu commands: sorting (412) and refreshing
// sizes and dates from the disk (436).
#pragma once

#include <cstdint>

#include "layouts/filearea.h"

struct MENUCMD;

// "/T=" and a key (0..9, default 0), then an area number (default the
// current area) or "all" at the start for every area.
int16_t sort_file_lists(const char* options);
// "all": every area but those on CD-ROM, every entry; "?": the current
// area, entries matching a spec the caller types. The entries refreshed.
int16_t resync_file_lists(const char* options);
// One area: the size and date of each entry matching spec from its file on
// disk (size -1 when the file is missing); the list is rewritten only when
// something changed. The number of entries that changed, -1 when the list
// could not be held.
int32_t resync_area(int16_t area, const char* spec, bool include_cd_rom);
// An entry's size and file date as the disk has them now: true when either
// changed.
bool refresh_entry_from_disk(FILEENTRY* entry);

int sort_files_command(MENUCMD* command);    // 412
int resync_files_command(MENUCMD* command);  // 436
