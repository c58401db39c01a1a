// The small services every file-area command uses: base names, DOS times,
// entry dates, size classes and transfer-time estimates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "layouts/filearea.h"
#include "platform/host/dos_find.h"

// The text after the last '\', else after the last ':', else the whole path.
const char* get_base_name(const char* path);
char* get_base_name(char* path);

// Seconds since 1970 (local time) of a packed DOS time and date:
// seconds = 2 x bits 0-4, minutes bits 5-10, hours bits 11-15; day bits
// 0-4, month bits 5-8, year 1980 + bits 9-15.
time_t convert_dos_time(uint16_t dos_time, uint16_t dos_date);

// convert_dos_time of a found file's time and date words.
time_t get_ffblk_time(const DOSFIND* found);

// The DOS date and time of the open file (its modification time to the
// even second, local time); 0 when the file cannot be asked.
time_t get_open_file_time(FILE* file);

// 3 from 2^30 bytes, 2 from 2^21, 1 from 2048, else 0 (size as unsigned).
int16_t get_size_class(int32_t size);

// Estimated seconds to send size bytes at the connect rate (ten bits a
// byte) scaled by factor; at least 1; 1 for a local call or rate 0.
int32_t estimate_transfer_seconds(int32_t size, float factor);
