// File areas as a caller meets them: the sponsor test, the area named by a
// command's options and the extended descriptions a caller writes. The
// record files themselves are the data tree's (store/fileareas).
#pragma once

#include <cstdint>

#include "layouts/filearea.h"
#include "store/fileareas/file_area_records.h"

// 1 when the current user passes the area's Sponsor SACS, else 0 (also for
// a number outside 0..999).
int16_t is_file_area_sponsor(int16_t area);

// Reads a decimal area number from the start of the options (none, or -1,
// means SESSION.file_area) and loads it: 1 when it exists (number stored in
// *number), 0 when not.
int16_t get_area_from_options(const char* options, FILEAREA* area, int16_t* number);

// Appends msgtmp of the temporary directory (an extended description the
// message editor saved) to the area's "%d.inf" as a new block with its
// closing NUL; the old block of an entry stays as dead space until the
// pack. The block's offset, or -1 when the file could not be opened (msgtmp
// is then deleted and the error logged) or nothing was appended.
int32_t append_ext_desc_block(int16_t area);
