// Reducing a SACS text: every condition becomes T, F or A.
#include <cctype>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/modem/modem.h"
#include "session/paths/session_util.h"
#include "session/providers/caller_extras.h"
#include "session/providers/file_base.h"
#include "session/providers/message_base.h"
#include "session/sacs/sacs.h"
#include "session/sacs/sacs_input.h"
#include "session/users/user_vars.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int MAX_FLAG = 576;

// Outcome of the last evaluation that ran to its end. The L condition and sacs_last_result read
// it. sacs_evaluate writes it after its loop, so an L inside a text refers to an earlier
// evaluation or to what set_sacs_last_result stored.
int last_result = 0;

// The state of one evaluation, passed by reference through the condition functions. A condition
// starts with p on its letter and leaves p on the last character it used, since the loop in
// sacs_evaluate steps once more; going further would swallow the operator that follows.
struct REDUCE {
    const char* s;
    size_t p;  // on the character being read
    const USERREC* u;
    int input;
    bool failed;
};

enum OUTCOME : char { YES = 'T', NO = 'F', ASKS = 'A' };

OUTCOME yes_no(bool b) { return b ? YES : NO; }
char up(char c) { return static_cast<char>(toupper(static_cast<unsigned char>(c))); }
bool digit(char c) { return c >= '0' && c <= '9'; }
char next(const REDUCE& r) { return r.s[r.p] ? r.s[r.p + 1] : 0; }

// Digits after the current character, saturating at max; the position
// ends on the last digit (stays put when there is none: the value is 0).
uint32_t number(REDUCE& r, uint32_t max, bool* had = nullptr)
{
    // The cap is applied after every digit, so even a very long run cannot overflow 64 bits: with
    // max 65535, "70000" goes 7, 70, 700, 7000, 70000 and ends as 65535.
    uint64_t v = 0;
    if (had) *had = false;
    while (digit(next(r))) {
        ++r.p;
        v = v * 10 + static_cast<uint64_t>(r.s[r.p] - '0');
        if (v > max) v = max;
        if (had) *had = true;
    }
    return static_cast<uint32_t>(v);
}

uint32_t n16(REDUCE& r) { return number(r, 0xFFFF); }

// The sub-letter after the condition letter, consumed; 0 at the end.
char take_letter(REDUCE& r)
{
    // At the end of the text p stays where it is; standing on the terminator would make the ++r.p
    // in sacs_evaluate jump over it.
    char c = next(r);
    if (c) ++r.p;
    return up(c);
}

SESSION& session() { return run_state().session; }

struct tm local_now()
{
    time_t now = host_now();
    struct tm t {};
    localtime_r(&now, &t);
    return t;
}

time_t midnight_of(int year, int month, int day)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_isdst = -1;
    return mktime(&t);
}

bool birthday_parts(const USERREC* u, int* month, int* day)
{
    const char* b = u->birthday;
    for (int i = 0; i < 4; ++i)
        if (!digit(b[i])) return false;
    *month = (b[0] - '0') * 10 + (b[1] - '0');
    *day = (b[2] - '0') * 10 + (b[3] - '0');
    return *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31;
}

// Two questions about one date. With first_call the answer is yes on the birthday itself as long
// as last_on lies before today's midnight. Otherwise it asks whether the latest past birthday
// falls after last_on, and is no on the birthday itself and for a last_on of 0.
OUTCOME date_birthday(const REDUCE& r, bool first_call)
{
    int month = 0, day = 0;
    if (!birthday_parts(r.u, &month, &day)) return NO;
    struct tm t = local_now();
    int year = t.tm_year + 1900;
    time_t today = midnight_of(year, t.tm_mon + 1, t.tm_mday);
    bool is_today = t.tm_mon + 1 == month && t.tm_mday == day;
    if (first_call) return yes_no(is_today && static_cast<time_t>(r.u->last_on) < today);
    if (is_today || r.u->last_on == 0) return NO;
    // Picks the year of the latest birthday. With a birthday on 20 December and today 3 January it
    // is not reached yet, so last year's is taken; a last_on of 15 December then gives yes.
    bool reached = t.tm_mon + 1 > month || (t.tm_mon + 1 == month && t.tm_mday >= day);
    time_t recent = midnight_of(reached ? year : year - 1, month, day);
    return yes_no(recent > static_cast<time_t>(r.u->last_on));
}

OUTCOME date_time_of_day(REDUCE& r)
{
    // Minutes stay 0 when none are given: "18" holds from 18:00, "18:30" from minute 18 * 60 + 30
    // = 1110. Either holds until midnight, when the count starts over.
    uint32_t h = n16(r), m = 0;
    if (next(r) && digit(r.s[r.p + 2])) {
        ++r.p;  // one separator of any kind
        m = n16(r);
    }
    struct tm t = local_now();
    return yes_no(static_cast<uint32_t>(t.tm_hour) * 60 + static_cast<uint32_t>(t.tm_min) >= h * 60 + m);
}

OUTCOME date_condition(REDUCE& r)
{
    char c = take_letter(r);
    struct tm t = local_now();
    switch (c) {
    case 'B': return date_birthday(r, true);
    case 'P': return date_birthday(r, false);
    case 'D': return date_time_of_day(r);
    // The month, day and year tests mean "from then on", not equality: DM6 holds from June to
    // December. A missing number reads as 0 and makes the test true.
    case 'M': return yes_no(static_cast<uint32_t>(t.tm_mon + 1) >= n16(r));
    case 'O': return yes_no(static_cast<uint32_t>(t.tm_mday) >= n16(r));
    case 'S': return yes_no(static_cast<time_t>(r.u->subscription_expiry) <= host_now());
    case 'W': {
        // One digit is read here, not a whole number. tm_wday runs from 0 for Sunday to 6, so DW5
        // holds on Friday and Saturday, and 7 to 9 never hold.
        uint32_t d = 0;
        if (digit(next(r))) d = static_cast<uint32_t>(r.s[++r.p] - '0');
        return yes_no(static_cast<uint32_t>(t.tm_wday) >= d);
    }
    case 'Y': return yes_no(static_cast<uint32_t>(t.tm_year + 1900) >= n16(r));
    default: return NO;
    }
}

OUTCOME rate_condition(REDUCE& r)
{
    const SESSION& s = session();
    bool local = (s.mode & MODE_LOCAL) != 0;
    // The letter is only looked at, and stepped over when it matches, because number starts at the
    // character after p. A plain B thus reads 0 and holds for a caller who is not local.
    switch (up(next(r))) {
    case 'K': ++r.p; return yes_no(is_port_locked() != 0);
    case 'L': ++r.p; return yes_no(local);
    case 'R': ++r.p; return yes_no((s.mode2 & MODE2_ARQ) != 0);
    default: {
        uint32_t n = number(r, 0xFFFFFFFFu);
        return yes_no(!local && s.connect_rate >= n);
    }
    }
}

OUTCOME flag_condition(REDUCE& r)
{
    uint32_t n = n16(r);
    if (n == 0 || n > MAX_FLAG) return NO;
    // Flag n is bit (n - 1) % 8 of byte (n - 1) / 8: flag 10 is bit 1 of byte 1. The range check
    // above keeps the 0 of a missing number from wrapping around in n - 1.
    return yes_no((r.u->access_flags[(n - 1) / 8] >> ((n - 1) % 8)) & 1);
}

OUTCOME ratio_condition(REDUCE& r)
{
    const SESSION& s = session();
    switch (take_letter(r)) {
    case '#': return yes_no(file_base().calc_file_ratio(r.u, 0) >= s.file_ratio);
    case 'K': return yes_no(file_base().calc_kb_ratio(r.u, 0) >= s.kb_ratio);
    case 'P': return yes_no(calc_post_ratio(r.u) >= s.post_ratio);
    default: return NO;
    }
}

// The quoted text after the current character: *from and *len, the position
// moved onto the closing quote. False when there is no closing quote.
bool quoted(REDUCE& r, const char** from, size_t* len)
{
    if (next(r) != '"') return false;
    const char* open = r.s + r.p + 1;
    // The search begins after the opening quote, so an empty pair gives length 0. Without a
    // closing quote p stays in front of the opening one, which sacs_evaluate then meets as an
    // illegal character.
    const char* close = strchr(open + 1, '"');
    if (!close) return false;
    *from = open + 1;
    *len = static_cast<size_t>(close - open - 1);
    r.p = static_cast<size_t>(close - r.s);
    return true;
}

bool field_equals(const char* field, size_t width, const char* from, size_t len)
{
    char a[80], b[80];
    get_text_field(a, sizeof a, field, width);
    snprintf(b, sizeof b, "%.*s", static_cast<int>(len), from);
    return same_user_name(a, b);
}

OUTCOME user_condition(REDUCE& r)
{
    const char* from = nullptr;
    size_t len = 0;
    char c = up(next(r));
    if (c == '"') {
        if (quoted(r, &from, &len)) return yes_no(field_equals(r.u->alias, sizeof r.u->alias, from, len));
    } else if (c == 'R') {
        ++r.p;
        if (quoted(r, &from, &len)) return yes_no(field_equals(r.u->real_name, sizeof r.u->real_name, from, len));
    } else if (c == 'G') {
        ++r.p;
        return yes_no((r.u->flags & USERF_GUEST) != 0);
    } else if (c == '#') {
        ++r.p;
        uint32_t n = n16(r);
        return yes_no(n != 0 && static_cast<uint32_t>(r.u->user_number) + 1 == n);
    }
    // Reached by a plain U, and also by U or UR without a complete quoted text: the answer is then
    // whether the session has a user index.
    return yes_no(session().record_index != NO_USER_INDEX);
}

OUTCOME terminal_condition(REDUCE& r)
{
    const SESSION& s = session();
    switch (take_letter(r)) {
    case 'A': return yes_no(session_emulation(s) != MODE_EMU_ASCII);
    case 'V': return yes_no(session_emulation(s) == MODE_EMU_AVATAR);
    case 'R': return yes_no(s.rip_version[0] != 0);
    default: return NO;
    }
}

bool file_has_length(const char* path)
{
    struct stat st {};
    if (host_stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
    FILE* f = shared_open(path, "rb");
    if (!f) return false;
    fclose(f);
    return true;
}

bool has_extension(const char* path)
{
    const char* base = path;
    for (const char* q = path; *q; ++q)
        if (*q == '\\' || *q == '/' || *q == ':') base = q + 1;
    return strchr(base, '.') != nullptr;
}

OUTCOME file_condition(REDUCE& r)
{
    char c = take_letter(r);
    if (!c) return NO;
    const char* from = nullptr;
    size_t len = 0;
    if (!quoted(r, &from, &len)) return NO;
    char text[DOS_PATH_SIZE];
    snprintf(text, sizeof text, "%.*s", static_cast<int>(len), from);
    if (c == 'L') {
        char label[12] = "";  // no host file system has volume labels
        return yes_no(text[0] != 0 && same_user_name(label, text + 1));
    }
    char path[DOS_PATH_SIZE];
    if (resolve_path(text, path, -1) != 0) return NO;
    if (c == 'E') {
        if (host_exists(path)) return YES;
        return yes_no(!has_extension(path) && (probe_display_file(path) & 0x1F) != 0);
    }
    return yes_no(file_has_length(path));
}

OUTCOME random_condition(REDUCE& r)
{
    uint32_t w = n16(r);
    if (next(r) != ',') return NO;
    ++r.p;
    uint32_t p = n16(r);
    if (w == 0) return NO;
    // The remainder is 0 to w - 1, so #100,30 holds for 30 to 99, about 70 times in 100. A p of w
    // or more never holds, and a w of 0 has been turned away before the division.
    return yes_no(static_cast<uint32_t>(random_32767()) % w >= p);
}

OUTCOME time_condition(REDUCE& r)
{
    if (up(next(r)) == 'O') {
        ++r.p;
        uint32_t n = n16(r);
        const SESSION& s = session();
        if (run_state().runopts.activity < ACT_MENU_PROMPT) return NO;
        // Adding 30 before the division rounds to the nearest minute: 569 seconds count as 9, 570
        // as 10.
        int64_t on = (static_cast<int64_t>(host_now()) - s.logon_time + 30) / 60;
        return yes_no(on >= 0 && on >= static_cast<int64_t>(n));
    }
    uint32_t n = n16(r);
    int32_t left = get_time_left();
    // Here the seconds are cut down instead, so 119 left count as 1 minute. A negative value is
    // ruled out first because the cast could turn it into a huge number.
    return yes_no(left >= 0 && static_cast<uint32_t>(left / 60) >= n);
}

OUTCOME sponsor_condition(REDUCE& r)
{
    char c = take_letter(r);
    if (!c) return NO;
    bool had = false;
    uint32_t n = number(r, 0xFFFF, &had);
    // had tells a written 0 from no number at all, for which number returns 0 as well: MM0 asks
    // about area 0, MM passes -1.
    int area = had ? static_cast<int>(n) : -1;
    if (c == 'M') return yes_no(message_base().is_msg_area_sponsor(r.u, area) != 0);
    // The file base takes area numbers only: no number is the current area.
    int16_t file_area = had ? static_cast<int16_t>(n) : session().file_area;
    return yes_no(file_base().is_file_area_sponsor(file_area) != 0);
}

OUTCOME gender_condition(REDUCE& r)
{
    switch (take_letter(r)) {
    case 'M': return yes_no(!(r.u->flags & USERF_FEMALE));
    case 'F': return yes_no((r.u->flags & USERF_FEMALE) != 0);
    default: return NO;
    }
}

OUTCOME area_condition(REDUCE& r)
{
    char c = take_letter(r);
    if (c == 'M') return yes_no(session().msg_area >= n16(r));
    if (c == 'F') return yes_no(session().file_area >= n16(r));
    return NO;
}

OUTCOME security_condition(REDUCE& r)
{
    if (up(next(r)) == 'S') {
        ++r.p;
        return yes_no(sacs_cosysop_condition() != 0);
    }
    return yes_no(r.u->online_sl >= n16(r));
}

// One condition with r.p on its letter; false with failed set for an
// illegal character.
OUTCOME condition(REDUCE& r)
{
    const RUNSTATE& rs = run_state();
    switch (up(r.s[r.p])) {
    case '0':
    case '~': return NO;
    case '1': return YES;
    case '#': return random_condition(r);
    case '@': return yes_no(test_var_condition_of(r.u, r.s, &r.p) != 0);
    case 'A': return yes_no(caller_extras().calc_age(r.u->birthday) >= static_cast<int>(n16(r)));
    case 'B': return rate_condition(r);
    case 'C': return yes_no(caller_extras().is_sysop_available() != 0);
    case 'D': return date_condition(r);
    case 'F': return flag_condition(r);
    case 'G': return gender_condition(r);
    case 'H': return area_condition(r);
    case 'I': {
        int v = sacs_input_condition(r.s, &r.p, r.u, r.input);
        if (v < 0) r.failed = true;
        return v == 2 ? ASKS : yes_no(v == 1);
    }
    case 'L': return yes_no(last_result != 0);
    case 'M': return sponsor_condition(r);
    case 'N': return yes_no(static_cast<uint32_t>(rs.node_number) >= n16(r));
    case 'P': return yes_no(r.u->money >= n16(r));
    case 'R': return ratio_condition(r);
    case 'S': return security_condition(r);
    case 'T': return time_condition(r);
    case 'U': return user_condition(r);
    case 'V': return terminal_condition(r);
    case 'Z': return file_condition(r);
    default:
        log_error("Illegal character in %s", r.s);
        r.failed = true;
        return NO;
    }
}

bool is_operator(char c) { return c && strchr("'&|()!", c) != nullptr; }

}  // namespace

int sacs_evaluate(const char* sacs, const USERREC* user, int allow_input, const char** end)
{
    size_t length = strlen(sacs);
    // Enough room: every character stored uses up at least one character of the text, and one more
    // holds the terminator.
    std::unique_ptr<char[]> reduced(new (std::nothrow) char[length + 1]);
    if (!reduced) {
        log_error("Out of memory to parse security string");
        return 0;
    }
    if (end) *end = nullptr;
    REDUCE r{sacs, 0, user, allow_input, false};
    size_t n = 0;
    for (; r.s[r.p]; ++r.p) {
        char c = r.s[r.p];
        // Only a caller that asks for end can stop at a colon; for the others it goes on to
        // condition and is illegal. The colon of DD18:30 does not get here, because that condition
        // has already moved past it.
        if (c == ':' && end) {
            *end = r.s + r.p + 1;
            break;
        }
        if (is_operator(c)) {
            reduced[n++] = c;
            continue;
        }
        char v = condition(r);
        // Leaves last_result as it was, so a later L still sees the earlier outcome.
        if (r.failed) return 0;
        reduced[n++] = v;
    }
    reduced[n] = 0;
    last_result = sacs_eval_reduced(reduced.get());
    return last_result;
}

int sacs_last_result() { return last_result; }
void set_sacs_last_result(int result) { last_result = result ? 1 : 0; }
