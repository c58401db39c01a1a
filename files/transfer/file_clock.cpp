// The clock and file times of the transfer protocols. A file's time is its
// DOS wall-clock date and time; the protocols carry it as if it were UTC,
// so a received file shows the time its sender's listing showed.
#include "files/transfer/transfer.h"

#include <sys/stat.h>

#include "platform/host/dos_find.h"
#include "platform/host/host_clock.h"

namespace {

constexpr uint32_t SECONDS_PER_DAY = 86400;

struct tm from_dos_words(uint16_t time_word, uint16_t date_word)
{
    struct tm t = {};
    t.tm_sec = (time_word & 0x1F) * 2;
    t.tm_min = (time_word >> 5) & 0x3F;
    t.tm_hour = (time_word >> 11) & 0x1F;
    t.tm_mday = date_word & 0x1F;
    t.tm_mon = ((date_word >> 5) & 0x0F) - 1;
    t.tm_year = 80 + ((date_word >> 9) & 0x7F);
    return t;
}

// DOS time and date words of a broken-down time, held inside 1980..2107.
void to_dos_words(struct tm t, uint16_t* time_word, uint16_t* date_word)
{
    if (t.tm_year < 80) {
        t = {};
        t.tm_year = 80;
        t.tm_mday = 1;
    } else if (t.tm_year > 207) {
        t = {};
        t.tm_year = 207;
        t.tm_mon = 11;
        t.tm_mday = 31;
        t.tm_hour = 23;
        t.tm_min = 59;
        t.tm_sec = 58;
    }
    *time_word = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    *date_word = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

}  // namespace

uint32_t seconds_of_day()
{
    time_t now = host_now();
    struct tm t;
    if (localtime_r(&now, &t) == nullptr) return 0;
    return static_cast<uint32_t>(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec);
}

uint32_t seconds_since(uint32_t start)
{
    uint32_t now = seconds_of_day();
    if (now < start) now += SECONDS_PER_DAY;
    return now - start;
}

time_t file_time_to_unix(FILE* file)
{
    struct stat st;
    if (file == nullptr || fstat(fileno(file), &st) != 0) return 0;
    uint16_t time_word, date_word;
    to_dos_time(st.st_mtime, &time_word, &date_word);
    struct tm t = from_dos_words(time_word, date_word);
    return timegm(&t);
}

int16_t set_file_time(time_t seconds, FILE* file)
{
    if (seconds == 0) return 0;
    if (file == nullptr || fflush(file) != 0) return -1;
    struct tm utc;
    if (gmtime_r(&seconds, &utc) == nullptr) return -1;
    uint16_t time_word, date_word;
    to_dos_words(utc, &time_word, &date_word);
    struct tm local = from_dos_words(time_word, date_word);
    local.tm_isdst = -1;
    time_t mtime = mktime(&local);
    if (mtime == static_cast<time_t>(-1)) return -1;
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    return futimens(fileno(file), times) == 0 ? 0 : -1;
}
