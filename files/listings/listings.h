// The caller's listings of the file areas: the files of an area that match
// a spec (menu command 401), an area's new files (402), the new files of
// every area the caller may search (404), an area listed with prompts the
// command names (403), and the boolean search of the lists (408).
#pragma once

#include <cstdint>

#include "layouts/filearea.h"

struct MENUCMD;

// Modes of scan_file_lists: the command number minus 401.
constexpr int16_t SCAN_SPEC = 0;
constexpr int16_t SCAN_NEW = 1;
constexpr int16_t SCAN_NEW_ALL = 3;

int16_t scan_file_lists(const char* options, int16_t mode);
// Lists one area: entries after date (0 = every entry; a date shows only
// entries from then on) that match the spec (empty = all) and the caller
// may see. 1 when at least one entry was shown.
int16_t list_area_entries(const FILEAREA* area, int32_t date, int16_t number, const char* spec);
// The new files of an area since *date; a date of 0 is asked first (the
// caller's last call, or a date typed MM/DD/YY) and kept in *date.
int16_t list_new_in_area(const FILEAREA* area, int32_t* date, int16_t number);
// "header,format,footer,area": the area listed with those prompt specs.
int16_t list_file_area(const char* options);
// Asks for an expression and lists every visible entry of the searchable
// areas whose name, description or extended description satisfies it, the
// terms highlighted. "sall" searches every area.
int16_t search_file_lists(const char* options);
// The search itself, for an expression already typed.
int16_t search_lists_for(const char* expression, const char* options);

// Reads a date typed as MM/DD/YY, MM-DD-YY or with a four-digit year:
// midnight of that day (local time), or -1 when it is no date.
int32_t parse_typed_date(const char* text);

// The menu features.
int list_files_command(MENUCMD* command);    // 401, 402, 404
int list_area_command(MENUCMD* command);     // 403
int search_files_command(MENUCMD* command);  // 408
