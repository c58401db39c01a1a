/*
 * Decides whether the sysop can be paged: a forced state in the system status wins, otherwise the
 * local time is checked against the schedule file. That file is read afresh for each check, down
 * to the first usable line whose day word matches, and the ranges there give the answer. A failure
 * to get the path, the file or the local time counts as unavailable.
 */
#include "extras/chat/chat.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/fileio/shared_open.h"
#include "platform/host/host_clock.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int LINE_SIZE = 299;  // 298 characters
constexpr int MAX_RANGES = 64;  // a line of 298 characters holds fewer

const char* const WEEKDAYS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Both ends included; h2 < h1 runs past midnight.
bool in_window(const struct tm& now, int h1, int m1, int h2, int m2)
{
    int h = now.tm_hour;
    int m = now.tm_min;
    if (h2 < h1) {
        // Hours up to the end hour belong to the next day: for 22:00-02:00, 01:30 becomes hour 25,
        // which lies between 22 and 26.
        if (h <= h2) h += 24;
        h2 += 24;
    }
    if (h < h1 || h > h2) return false;
    if (h == h1 && m < m1) return false;
    if (h == h2 && m > m2) return false;
    return true;
}

bool day_applies(const char* word, const struct tm& now)
{
    if (strcasecmp(word, "all") == 0) return true;
    int month = 0;
    int day = 0;
    char tail;
    // The extra %c raises the count to 3 when text follows the day, so "12/25x" is not taken as a
    // date.
    if (sscanf(word, "%d/%d%c", &month, &day, &tail) == 2)
        return (month == 0 || month == now.tm_mon + 1) && day == now.tm_mday;
    if (now.tm_wday < 0 || now.tm_wday > 6) return false;
    return strncasecmp(word, WEEKDAYS[now.tm_wday], 3) == 0 && strlen(word) >= 3;
}

bool ranges_allow(const char* ranges, const struct tm& now)
{
    const char* p = ranges;
    for (int n = 0; n < MAX_RANGES && p != nullptr && *p != '\0'; ++n) {
        int h1, m1, h2, m2;
        // A malformed range is passed over and the next one tried.
        if (sscanf(p, "%d:%d-%d:%d", &h1, &m1, &h2, &m2) == 4 && in_window(now, h1, m1, h2, m2)) return true;
        p = strchr(p, ' ');
        if (p != nullptr) ++p;
    }
    return false;
}

}  // namespace

int16_t chat_hours_allow(const struct tm& now)
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "chathour.ctl", DIR_SYSTEM) != 0) return 0;
    FILE* f = shared_open(path, "rt");
    if (f == nullptr) return 0;
    char line[LINE_SIZE];
    int16_t result = 0;
    while (read_line(line, sizeof line, f) != nullptr) {
        char* blank = strchr(line, ' ');
        // A day word with no blank after it has no ranges; skipping it lets a later line decide.
        if (blank == nullptr) continue;
        *blank = '\0';
        if (!day_applies(line, now)) continue;
        result = ranges_allow(blank + 1, now) ? 1 : 0;
        break;
    }
    fclose(f);
    return result;
}

int16_t is_sysop_available()
{
    uint8_t avail = run_state().sysstat.chat_avail & CHAT_AVAIL_MASK;
    if (avail == CHAT_FORCED_ON) return 1;
    if (avail == CHAT_FORCED_OFF) return 0;
    time_t t = host_now();
    struct tm now;
    if (localtime_r(&t, &now) == nullptr) return 0;
    return chat_hours_allow(now);
}
