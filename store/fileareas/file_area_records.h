// The file areas' record files: their paths, the record's defaults and
// loading, the area names and the entries' dates.
//
// Area numbers are 0..999. Path buffers hold at least AREA_PATH_MAX bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "layouts/filearea.h"

constexpr size_t AREA_PATH_MAX = 82;  // a DOS path and its terminator
constexpr int16_t FILE_AREA_MAX = 999;

// Kinds of make_file_area_path.
constexpr int16_t FAPATH_INF = 0;      // "%d.inf"
constexpr int16_t FAPATH_LST = 1;      // "%d.lst"
constexpr int16_t FAPATH_ALL_INF = 2;  // "*.inf"
constexpr int16_t FAPATH_ALL_LST = 3;  // "*.lst"

// The area file of that kind in the file base directory. Any other kind
// leaves out untouched.
void make_file_area_path(char* out, int16_t area, int16_t kind);

// Fills the record with the designed defaults, then the template of
// defaults.fil numbered templ (1..999), then the name. A negative number is
// the template abs(number) ("File Default #n"); otherwise "File Area #n",
// except that with a template the record's old non-empty name stays.
void set_file_area_defaults(FILEAREA* area, int16_t number, int16_t templ);

// 0 when "%d.inf" was opened and its first 632 bytes read; the current loaded
// area becomes number. -1 for a number outside 0..999 (record untouched) or
// when the file cannot be opened or is short (record filled with defaults).
int16_t load_file_area(FILEAREA* area, int16_t number);

// The area last loaded by load_file_area or shown by display_file_entry;
// -1 before any.
int16_t current_file_area();
void set_current_file_area(int16_t number);

// Copies the area's name (the default name when the area does not exist;
// empty for a number outside 0..999) into out (at least 31 bytes).
void get_file_area_name(char* out, int16_t area);

// The date an entry counts with: its upload date, or with use_file_date the
// file's own date, looked up on disk (stored into file_date when found).
time_t get_entry_date(FILEENTRY* entry);

// The file area's own transfer menu, "tarea<n>" in the menu screens
// directory, when any variant of it exists; else "filexfer" there.
void get_xfer_menu_name(int16_t area, char* out);
