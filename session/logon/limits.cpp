// limits.ctl and the per-call limits.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/host_clock.h"
#include "session/logon/logon.h"
#include "session/logon/logon_internal.h"
#include "session/logon/session_reset.h"
#include "session/prompts/prompt_output.h"
#include "session/sacs/sacs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int LIMITS_LINE = 300;
// One day, so read_limits grants at most 86400 seconds.
constexpr int32_t MAX_MINUTES = 1440;

long long clamp(long long v, long long lo, long long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One comma-separated piece into the target of conversion conv ("d", "u",
// "ld", "lu"); false when the piece holds no number.
bool store_piece(const char* piece, size_t len, const char* conv, void* target)
{
    char text[64];
    snprintf(text, sizeof text, "%.*s", static_cast<int>(len < 63 ? len : 63), piece);
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool is_signed = conv[strlen(conv) - 1] == 'd';
    // Without this test the clamp would turn -5 into 0; refusing the piece keeps the target's
    // earlier value.
    if (!is_signed && *p == '-') return false;
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(p, &end, 10);
    if (end == p) return false;
    // A value out of range goes to the nearest limit: 70000 is stored as 32767 for "d" and as
    // 65535 for "u".
    if (!strcmp(conv, "d"))
        *static_cast<int16_t*>(target) = static_cast<int16_t>(clamp(v, INT16_MIN, INT16_MAX));
    else if (!strcmp(conv, "u"))
        *static_cast<uint16_t*>(target) = static_cast<uint16_t>(clamp(v, 0, UINT16_MAX));
    else if (!strcmp(conv, "ld"))
        *static_cast<int32_t*>(target) = static_cast<int32_t>(clamp(v, INT32_MIN, INT32_MAX));
    else
        *static_cast<uint32_t*>(target) = static_cast<uint32_t>(clamp(v, 0, UINT32_MAX));
    return true;
}

struct LIMITS {
    int16_t minutes;
    int16_t kb_per_day, calls_per_day;
    uint16_t file_ratio, kb_ratio;
    // 1 sets MODE_NO_RATIO_CHECK, 0 clears it, and another value, such as the -1 it starts with,
    // leaves the session's bit alone.
    int16_t no_ratio_check;
    uint16_t post_ratio;
    int16_t prv, pub, net, pages;
};

// A line is a condition, a closing quote, a comma and up to eleven numbers. If the condition
// holds, the numbers 60,,5 set minutes to 60, keep kb_per_day and set calls_per_day to 5. Lines
// are applied in file order, so a later match overrides an earlier one in the fields it gives.
void apply_line(char* line, LIMITS& l)
{
    if (line[0] == ';') return;
    // Searching from the right lets the condition itself contain quotes.
    char* last = strrchr(line, '"');
    if (!last) return;
    char* sacs = line[0] == '"' ? line + 1 : line;
    if (last < sacs || last[1] != ',') return;
    *last = 0;
    if (!sacs_test(sacs, 0)) return;
    scan_fields(last + 2, "%d,%d,%d,%u,%u,%d,%u,%d,%d,%d,%d", &l.minutes, &l.kb_per_day, &l.calls_per_day,
                &l.file_ratio, &l.kb_ratio, &l.no_ratio_check, &l.post_ratio, &l.prv, &l.pub, &l.net, &l.pages);
}

void apply_limits_file(LIMITS& l)
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "limits.ctl", DIR_SYSTEM) != 0) return;
    FILE* f = shared_open(path, "rt");
    if (!f) return;
    // Room for LIMITS_LINE characters, the line feed and the NUL; read_ctl_line throws away the
    // rest of a longer line.
    char line[LIMITS_LINE + 2];
    while (read_ctl_line(line, sizeof line, f)) apply_line(line, l);
    fclose(f);
}

}  // namespace

// Walks pieces and conversions side by side and returns how many numbers were stored. An empty
// piece stores nothing but still uses up its pointer, so ",7" puts 7 into the second target.
// Pointer types must match: int16_t for %d, uint16_t for %u, int32_t for %ld, uint32_t for %lu.
int scan_fields(const char* text, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int stored = 0;
    const char* f = format;
    const char* t = text;
    while (t && *t) {
        const char* pct = strchr(f, '%');
        // Pieces beyond the last conversion are ignored; fetching another pointer would read past
        // the arguments.
        if (!pct) break;
        char conv[3] = {};
        size_t n = pct[1] == 'l' ? 2 : 1;
        memcpy(conv, pct + 1, n);
        f = pct + 1 + n;
        void* target = va_arg(ap, void*);
        const char* comma = strchr(t, ',');
        size_t len = comma ? static_cast<size_t>(comma - t) : strlen(t);
        if (store_piece(t, len, conv, target)) ++stored;
        t = comma ? comma + 1 : nullptr;
    }
    va_end(ap);
    return stored;
}

void read_limits()
{
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;
    int16_t activity = rs.runopts.activity;
    reset_limit_defaults(s, activity);
    if (activity == ACT_WAITING) return;
    LIMITS l{static_cast<int16_t>(s.time_limit & 0xFFFF),
             s.kb_per_day,
             s.calls_per_day,
             s.file_ratio,
             s.kb_ratio,
             -1,
             s.post_ratio,
             s.prv_post_limit,
             s.pub_post_limit,
             s.net_post_limit,
             s.page_limit};
    apply_limits_file(l);
    // A negative number of minutes counts as none at all.
    int32_t minutes = static_cast<int32_t>(clamp(l.minutes, 0, MAX_MINUTES));
    // time_limit was read as minutes above and holds seconds from here on: 90 becomes 5400.
    s.time_limit = static_cast<uint32_t>(minutes) * 60;
    s.kb_per_day = l.kb_per_day;
    s.calls_per_day = l.calls_per_day;
    s.file_ratio = l.file_ratio;
    s.kb_ratio = l.kb_ratio;
    if (l.no_ratio_check == 1) s.mode |= MODE_NO_RATIO_CHECK;
    if (l.no_ratio_check == 0) s.mode &= static_cast<uint16_t>(~MODE_NO_RATIO_CHECK);
    s.post_ratio = l.post_ratio;
    s.prv_post_limit = l.prv;
    s.pub_post_limit = l.pub;
    s.net_post_limit = l.net;
    s.page_limit = l.pages;
    // A negative limit means no limit. With 3 allowed and calls_today at 3 the call ends here;
    // finish_logon tests for that after read_limits.
    if (s.calls_per_day >= 0 && s.user.calls_today >= static_cast<uint16_t>(s.calls_per_day)) {
        print_prompt(PROMPT_EXCEED_CALLS_DAY);
        logoff("Exceeded calls/day");
    }
}

// Puts a blank user with starting values into the session, for a new caller or after a failed
// change of user. The record is cleared before read_limits, which tests its calls_today.
void reset_session_user()
{
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;
    s.user = USERREC{};
    s.record_index = NO_USER_INDEX;
    s.user.screen_lines = 24;
    s.user.subscription_expiry = SUBSCRIPTION_NONE;
    rs.runopts.term_rows = 24;
    s.user.online_sl = s.user.actual_sl = 10;
    s.user.flags |= USERF_PAUSE;
    read_limits();
    s.logon_time = static_cast<int32_t>(host_now());
}
