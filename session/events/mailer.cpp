#include "session/events/mailer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/host_clock.h"
#include "session/doors/door_command.h"
#include "session/prompts/display_files.h"
#include "session/providers/message_base.h"
#include "session/providers/program_runner.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int LINE_SIZE = 256;

FILE* open_mailer_ctl()
{
    char path[DOS_PATH_SIZE];
    if (make_node_path(path, "mailer.ctl", DIR_SYSTEM) != 0) return nullptr;
    return shared_open(path, "rt");
}

// A line of the file without its line end (a DOS line's CR included);
// false at the end of the file. A line longer than LINE_SIZE - 1 is read to
// its end and comes back empty with *too_long set: a part of it would run
// another command, or read as a line of its own.
bool next_line(char* line, FILE* f, bool* too_long)
{
    *too_long = false;
    if (!std::fgets(line, LINE_SIZE, f)) return false;
    size_t n = std::strlen(line);
    if (n == LINE_SIZE - 1 && line[n - 1] != '\n') {
        int c = std::fgetc(f);
        // A DOS line end right after a line that fills the buffer.
        if (c == '\r') {
            int next = std::fgetc(f);
            c = next == EOF ? '\n' : next;
        }
        if (c != '\n' && c != EOF) {
            while ((c = std::fgetc(f)) != '\n' && c != EOF) {}
            *too_long = true;
            line[0] = '\0';
            return true;
        }
    }
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
    return true;
}

const char* skip_blanks(const char* p)
{
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

// The keyword as a whole word at p (any case); *rest: what follows it.
bool is_word(const char* p, const char* word, const char** rest)
{
    size_t n = std::strlen(word);
    if (strncasecmp(p, word, n) != 0) return false;
    if (p[n] != '\0' && p[n] != ' ' && p[n] != '\t') return false;
    *rest = skip_blanks(p + n);
    return true;
}

struct HOURS {
    int start_hour = 0, start_minute = 0, end_hour = 23, end_minute = 59;
};

// "H:M-H:M" with the missing parts at their defaults; false when a part
// that is there is not a time of day.
bool parse_hours(const char* text, HOURS* h)
{
    int v[4] = {0, 0, 23, 59};
    int got = std::sscanf(text, "%d:%d-%d:%d", &v[0], &v[1], &v[2], &v[3]);
    if (got < 0) got = 0;
    for (int i = 0; i < 4; i++) {
        int max = i % 2 == 0 ? 23 : 59;
        if (v[i] < 0 || v[i] > max) return false;
    }
    *h = {v[0], v[1], v[2], v[3]};
    return true;
}

// Step 3: -2 with *start when the hours are set and now lies outside them.
int check_hours(FILE* f, int32_t* start)
{
    char line[LINE_SIZE];
    bool too_long = false;
    while (next_line(line, f, &too_long)) {
        if (strncasecmp(line, "hours ", 6) != 0) continue;
        HOURS h;
        if (!parse_hours(line + 6, &h)) {
            log_error("mailer.ctl: hours \"%s\" are no times of day; line skipped", line + 6);
            continue;
        }
        int32_t now = int32_t(host_now());
        if (time_in_window(now, int16_t(h.start_hour), int16_t(h.start_minute), int16_t(h.end_hour),
                           int16_t(h.end_minute)))
            return 0;
        *start = int32_t(next_time_of_day(h.start_hour, h.start_minute));
        return MAILER_OUT_OF_HOURS;
    }
    return 0;
}

// The leading decimal number of the line, -1 when it has none.
long line_level(const char* line, const char** rest)
{
    if (!std::isdigit(uint8_t(line[0]))) return -1;
    char* end = nullptr;
    long level = std::strtol(line, &end, 10);
    if (*end != '\0' && *end != ' ' && *end != '\t') return -1;
    *rest = skip_blanks(end);
    return level;
}

// The action of one errorlevel line: its result, or -1 when it is to be
// skipped (logged).
int act_on(const char* action, int level)
{
    RUNSTATE& rs = run_state();
    const char* rest = nullptr;
    if (*action == '\0') return MAILER_HANG_UP;
    if (is_word(action, "connect", &rest)) {
        char* end = nullptr;
        unsigned long rate = std::isdigit(uint8_t(*rest)) ? std::strtoul(rest, &end, 10) : 0;
        if (rate < MAILER_RATE_MIN || rate > 0x7FFFFFFFul) {
            log_error("mailer.ctl: errorlevel %d connects at no usable rate (\"%s\"); line skipped", level, action);
            return -1;
        }
        char arq[sizeof rs.config.arq_string + 1];
        get_text_field(arq, sizeof arq, rs.config.arq_string);
        if (arq[0] && find_nocase(end, arq)) rs.session.mode2 |= MODE2_ARQ;
        return int(rate);
    }
    if (is_word(action, "import", &rest)) {
        if (*rest) program_runner().run_command(rest, 0);
        message_base().import_fido_msgs();
        return MAILER_HANG_UP;
    }
    if (is_word(action, "local", &rest) && !*rest) return MAILER_LOCAL;
    if (is_word(action, "quit", &rest) && !*rest) return MAILER_QUIT;
    if (is_word(action, "events", &rest) && !*rest) return MAILER_EVENTS;
    if (is_word(action, "disable", &rest) && !*rest) return MAILER_DISABLE;
    log_error("mailer.ctl: errorlevel %d has the unknown action \"%s\"; line skipped", level, action);
    return -1;
}

}  // namespace

time_t next_time_of_day(int hour, int minute)
{
    time_t now = host_now();
    struct tm tm {};
    localtime_r(&now, &tm);
    bool today = tm.tm_hour < hour || (tm.tm_hour == hour && tm.tm_min <= minute);
    if (!today) tm.tm_mday += 1;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

int run_mailer(int32_t* start)
{
    FILE* f = open_mailer_ctl();
    if (!f) return MAILER_NONE;
    char command[LINE_SIZE];
    bool too_long = false;
    if (!next_line(command, f, &too_long) || skip_blanks(command)[0] == '\0') {
        std::fclose(f);
        if (too_long)
            log_error("mailer.ctl: the mailer's command is longer than %d characters; not run", LINE_SIZE - 1);
        else
            log_error("mailer.ctl names no mailer command");
        return MAILER_NONE;
    }
    int hours = check_hours(f, start);
    std::fclose(f);
    if (hours != 0) return hours;
    int level = program_runner().run_command(skip_blanks(command), RUNF_EXE_ONLY);
    if (level < 0) return MAILER_NONE;
    f = open_mailer_ctl();
    if (!f) return MAILER_EVENTS;
    char line[LINE_SIZE];
    int result = MAILER_EVENTS;
    while (next_line(line, f, &too_long)) {
        if (too_long) log_error("mailer.ctl: a line longer than %d characters is skipped", LINE_SIZE - 1);
        const char* action = nullptr;
        if (line_level(line, &action) != level) continue;
        int r = act_on(action, level);
        if (r < 0) continue;
        result = r;
        break;
    }
    std::fclose(f);
    return result;
}
