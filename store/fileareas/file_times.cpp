/*
 * Converts packed DOS words to time_t through local calendar time, so the results depend on the
 * time zone in force.
 */
#include "store/fileareas/file_areas.h"

#include <sys/stat.h>

time_t convert_dos_time(uint16_t dos_time, uint16_t dos_date)
{
    struct tm t = {};
    t.tm_sec = (dos_time & 0x1F) * 2;
    t.tm_min = (dos_time >> 5) & 0x3F;
    t.tm_hour = (dos_time >> 11) & 0x1F;
    t.tm_mday = dos_date & 0x1F;
    // tm counts months from 0, DOS from 1.
    t.tm_mon = ((dos_date >> 5) & 0x0F) - 1;
    t.tm_year = 80 + ((dos_date >> 9) & 0x7F);
    // Lets mktime work out whether daylight saving applied on that date.
    t.tm_isdst = -1;
    return mktime(&t);
}

time_t get_ffblk_time(const DOSFIND* found) { return convert_dos_time(found->ftime, found->fdate); }

time_t get_open_file_time(FILE* file)
{
    struct stat st;
    if (file == nullptr || fstat(fileno(file), &st) != 0) return 0;
    uint16_t time_word, date_word;
    // The detour through DOS words drops the odd second, so the result is comparable with
    // get_ffblk_time.
    to_dos_time(st.st_mtime, &time_word, &date_word);
    return convert_dos_time(time_word, date_word);
}
