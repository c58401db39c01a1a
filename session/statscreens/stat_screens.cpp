/*
 * Prints lists of top users, calls and users, the credits and the usage charts. A menu handler
 * calls the function of its screen; the lists read a record file from its first record on and
 * print a prompt per entry. The charts use no file: usage_buckets works out how many minutes
 * passed, percents relates the used minutes to them, and print_chart draws the result. The loops
 * over records and chart rows watch the session's logged_off mark, so a lost call ends them early.
 * The user list borrows session.user and puts the caller's own record back before it returns.
 */
#include "session/statscreens/stat_screens.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "layouts/prevcall.h"
#include "layouts/prompt_numbers.h"
#include "layouts/runopts.h"
#include "platform/fileio/activity.h"
#include "platform/host/host_clock.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_codes.h"
#include "session/dispatch/dispatch.h"
#include "session/localscreens/local_screens.h"
#include "session/logon/logon.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/sysop_console.h"
#include "session/users/users.h"
#include "store/paths/paths.h"
#include "store/records/record_file.h"
#include "store/records/runstate.h"

namespace {

// Rows of a bar chart, and the columns of its base lines.
constexpr int CHART_ROWS = 17;
// 24 hour columns of 3 characters make 72, and 7 day columns of 4 make 28. These change together
// with the bar and gap texts in usage_graph.
constexpr int HOUR_BASE = 72;
constexpr int DAY_BASE = 28;
constexpr int USER_LIST_INPUT = 35;
// At most 33 characters are wrapped, so the two stars bring the pattern to 35 at most, the same
// length as USER_LIST_INPUT.
constexpr size_t WRAP_PATTERN_BELOW = 34;

bool call_ended() { return run_state().session.logged_off != 0; }
// True also when the output was aborted, so a listing can stop while the call goes on.
bool listing_stopped() { return call_ended() || (out_state.flags & OUTF_ABORTED) != 0; }

bool graphics_terminal()
{
    uint16_t emu = session_emulation(run_state().session);
    return emu == TERM_ANSI || emu == TERM_AVATAR;
}

// A text field of a record as a string, bounded by the field.
template <size_t N>
std::string field_text(const char (&field)[N])
{
    // A field filled to its last byte has no terminating zero; strnlen then stops at the field's
    // end.
    return std::string(field, strnlen(field, N));
}

// The activity while a screen runs; the one before comes back after it.
class ACTIVITYSCOPE {
public:
    explicit ACTIVITYSCOPE(int16_t code) : saved(get_activity()) { set_activity(code); }
    ~ACTIVITYSCOPE() { set_activity(saved); }
    // A copy would restore the saved activity a second time when it is destroyed.
    ACTIVITYSCOPE(const ACTIVITYSCOPE&) = delete;
    ACTIVITYSCOPE& operator=(const ACTIVITYSCOPE&) = delete;

private:
    int16_t saved;
};

// Reads decimal numbers one after the other, skipping what is not a digit.
const char* next_number(const char* p, long* value, bool* found)
{
    while (*p && !std::isdigit(static_cast<unsigned char>(*p)) && *p != '-') ++p;
    *found = false;
    if (!*p) return p;
    char* end = nullptr;
    // A minus sign belongs to the number: "2 25" gives 2 and then 25, but "2-25" gives 2 and then
    // -25, which top_users rejects as a count.
    long v = std::strtol(p, &end, 10);
    // A minus sign without digits is no number. The pointer moves past it, so the next search does
    // not stop at the same place again.
    if (end == p) return p + 1;
    *value = v;
    *found = true;
    return end;
}

// Draws from the top row down. The level starts at the largest percentage and falls by a 17th of
// it per row, and a column shows its bar where it reaches the level. With a largest value of 34
// the rows stand for 34, 32 and so on to 2, and a column of 10 is drawn in the lowest five. bar,
// ascii_bar and gap must have the same width, or the columns shift.
void print_chart(const unsigned long* percent, int columns, const char* bar, const char* ascii_bar, const char* gap,
                 int base)
{
    bool gfx = graphics_terminal();
    unsigned long largest = 0;
    for (int i = 0; i < columns; ++i)
        if (percent[i] > largest) largest = percent[i];
    double level = static_cast<double>(largest);
    double step = static_cast<double>(largest) / CHART_ROWS;
    for (int row = 0; row < CHART_ROWS && !call_ended(); ++row) {
        // The label and the comparison use the same truncated number, so a bar ends at a label its
        // percentage really reaches.
        unsigned long whole = static_cast<unsigned long>(level);
        set_attr(15);
        out_printf("%3d", static_cast<int>(whole));
        set_attr(1);
        out_printf("%s", gfx ? "\xB3 " : "| ");
        set_attr(10);
        // With no usage at all no column reaches any level: the chart of an
        // empty period is empty, not full.
        for (int i = 0; i < columns; ++i)
            out_printf("%s", largest != 0 && whole <= percent[i] ? (gfx ? bar : ascii_bar) : gap);
        out_printf("\n");
        level -= step;
    }
    // These blanks stand below the three-digit labels, which puts the corner under the vertical
    // line.
    out_printf("   ");
    set_attr(1);
    out_printf("%c", gfx ? '\xC0' : '+');
    for (int i = 0; i < base; ++i) out_printf("%c", gfx ? '\xC4' : '-');
}

// used may be a field of a packed record: its words are copied out, never
// read in place.
void percents(const void* used, const uint32_t* available, int n, unsigned long* out)
{
    for (int i = 0; i < n; ++i) {
        uint32_t u;
        // memcpy works at any address, while a uint32_t pointer into a packed record could be
        // misaligned.
        std::memcpy(&u, static_cast<const unsigned char*>(used) + size_t(i) * sizeof u, sizeof u);
        // 90 used minutes of 120 give 75; fractions are cut off. The product needs 64 bits, since
        // u * 100 passes 32 bits once u is above 42949672. An hour or weekday that has not
        // occurred yet has 0 available minutes and gives 0 instead of a division by zero.
        out[i] = available[i] == 0 ? 0 : static_cast<unsigned long>(static_cast<uint64_t>(u) * 100 / available[i]);
    }
}

}  // namespace

uint32_t top_value(const USERREC& user, int kind)
{
    switch (kind) {
    case TOP_UPLOADS: return user.uploads;
    case TOP_DOWNLOADS: return user.downloads;
    case TOP_POSTS: return user.posts;
    case TOP_CALLS: return user.calls;
    default: return 0;
    }
}

void insert_top_entry(std::vector<TOPENTRY>& list, size_t count, const char* alias, uint32_t value)
{
    // A full list turns away a value that is not above its last one, which covers ties too. The
    // test for count 0 comes first because back() needs a list that is not empty.
    if (list.size() >= count && (count == 0 || list.back().value >= value)) return;
    size_t at = list.size();
    while (at > 0 && list[at - 1].value < value) --at;
    // With count 3 and the values 9, 7, 5, a new 8 goes to position 1 and the 5 drops off the end.
    // For a moment the list holds count + 1 entries.
    list.insert(list.begin() + static_cast<long>(at), TOPENTRY{alias, value});
    if (list.size() > count) list.pop_back();
}

void top_users(const char* data)
{
    long kind = 0, count = 10;
    bool found = false;
    const char* p = next_number(data ? data : "", &kind, &found);
    if (!found) kind = 0;
    long second = 10;
    next_number(p, &second, &found);
    if (found) count = second;
    // The data "3 25" asks for 25 top callers, "3" for ten. Values out of range end the command
    // before it prints anything, and the check also keeps kind within TITLES and COLUMNS below.
    if (kind < TOP_UPLOADS || kind > TOP_CALLS || count < 1 || count > TOP_COUNT_MAX) return;

    std::vector<TOPENTRY> list;
    try {
        // One place more than count, because insert_top_entry inserts before it drops the last
        // entry. The vector then never grows inside the loop.
        list.reserve(static_cast<size_t>(count) + 1);
    } catch (const std::bad_alloc&) {
        print_prompt(PROMPT_NO_MEMORY);
        return;
    }
    ACTIVITYSCOPE activity(ACT_TOP_USERS);
    RECFILE uf{};
    int opened = open_user_file(&uf, "rb");
    print_prompt(PROMPT_FSORT1);
    // When the file does not open, the list stays empty and the header is still printed.
    if (opened == REC_OK) {
        const USERREC& me = run_state().session.user;
        long records = recfile_count(&uf);
        USERREC rec;
        for (long i = 0; i < records && !call_ended(); ++i) {
            if (recfile_read(&uf, i, &rec) != REC_OK) break;
            if (rec.flags & (USERF_DELETED | USERF_HIDDEN)) continue;
            std::string alias = field_text(rec.alias);
            // The caller's own counters come from the session, as they can be ahead of the record
            // that save_user last wrote.
            const USERREC& chosen = alias == field_text(me.alias) ? me : rec;
            insert_top_entry(list, static_cast<size_t>(count), alias.c_str(),
                             top_value(chosen, static_cast<int>(kind)));
        }
        // The entries hold their own copies of the aliases, so the file need not stay open during
        // the output.
        close_user_file(&uf);
    }
    // The header names its list and the count's column (data 2 and 3
    // beside the kind and the count); only the users there are are listed,
    // no rows of empty names.
    static const char* const TITLES[] = {"Top uploaders", "Top downloaders", "Top posters", "Top callers"};
    static const char* const COLUMNS[] = {"Uploads", "Downloads", "Messages", "Calls"};
    std::string k = std::to_string(kind), c = std::to_string(count);
    const char* head[] = {k.c_str(), c.c_str(), TITLES[kind - TOP_UPLOADS], COLUMNS[kind - TOP_UPLOADS]};
    print_prompt_data(PROMPT_TOP_STATS_HDR, 4, head);
    for (long i = 0; i < count && static_cast<size_t>(i) < list.size() && !call_ended(); ++i) {
        const TOPENTRY& e = list[static_cast<size_t>(i)];
        std::string value = std::to_string(e.value);
        // Data 3 repeats the alias in the first row only and is an empty text in the others.
        const char* args[] = {e.alias.c_str(), value.c_str(), i == 0 ? e.alias.c_str() : ""};
        print_prompt_data(PROMPT_TOP_STATS_FMT, 3, args);
    }
}

void list_calls_today()
{
    char path[DOS_PATH_SIZE];
    RECFILE f{};
    // Without a readable file the screen consists of its header alone.
    if (make_path(path, "prevcall.dat", DIR_SYSTEM) != 0 || recfile_open(&f, path, "rb", sizeof(PREVCALL)) != REC_OK) {
        print_prompt(PROMPT_CALLS_TODAY_HDR);
        return;
    }
    ACTIVITYSCOPE activity(ACT_CALLS_TODAY);
    begin_list_output();
    print_prompt(PROMPT_CALLS_TODAY_HDR);
    long records = recfile_count(&f);
    PREVCALL call;
    for (long i = 0; i < records && !listing_stopped(); ++i) {
        // A record that cannot be read ends the list; the rows before it stay on the screen.
        if (recfile_read(&f, i, &call) != REC_OK) break;
        time_t on = static_cast<time_t>(call.logon_time), off = static_cast<time_t>(call.logoff_time);
        struct tm a {
        }, b{};
        localtime_r(&on, &a);
        localtime_r(&off, &b);
        char logon[16], logoff[16], node[8], rate[16] = "";
        std::snprintf(logon, sizeof logon, "%02d:%02d", a.tm_hour, a.tm_min);
        std::snprintf(logoff, sizeof logoff, "%02d:%02d", b.tm_hour, b.tm_min);
        // Node number 0 is shown as node 1.
        std::snprintf(node, sizeof node, "%d", call.node == 0 ? 1 : call.node);
        // For a local call rate keeps its empty text.
        if (call.rate != PREVCALL_RATE_LOCAL)
            std::snprintf(rate, sizeof rate, "%lu", static_cast<unsigned long>(static_cast<uint32_t>(call.rate)));
        std::string alias = field_text(call.alias), city = field_text(call.city_state);
        const char* args[] = {alias.c_str(), city.c_str(), logon, logoff, node, rate};
        print_prompt_data(PROMPT_CALLS_TODAY_FMT, 6, args);
    }
    recfile_close(&f);
}

std::string user_list_pattern(const char* typed)
{
    std::string t = typed ? typed : "";
    if (t.empty()) return "*";
    // "smith" becomes "*smith*", while "sm?th" stays as typed because it already holds a wildcard.
    if (t.find_first_of("*?[") == std::string::npos && t.size() < WRAP_PATTERN_BELOW) return "*" + t + "*";
    return t;
}

void list_users(int by_real_name)
{
    print_input_prompt(PROMPT_USER_LIST_SEARCH);
    ACTIVITYSCOPE activity(ACT_USER_LIST);
    char typed[USER_LIST_INPUT + 1] = "";
    input_line(typed, USER_LIST_INPUT);
    // A call that ended during the input leaves here, before the file is opened or the session
    // record touched.
    if (call_ended()) return;
    std::string pattern = user_list_pattern(typed);

    RECFILE uf{};
    if (open_user_file(&uf, "rb") != REC_OK) return;
    print_prompt(PROMPT_USER_LIST_HEADER);
    begin_list_output();
    RUNSTATE& rs = run_state();
    // The prompt's display codes show the fields of session.user, so each
    // listed record is lent into it; a carrier loss meanwhile only marks the
    // call as ended, and the caller's own record comes back before the
    // hang-up is handled.
    USERREC* mine = new (std::nothrow) USERREC(rs.session.user);
    // The copy must exist before the first read, since that overwrites session.user. Without
    // memory nothing has been changed yet, so closing the file is enough.
    if (mine == nullptr) {
        close_user_file(&uf);
        print_prompt(PROMPT_NO_MEMORY);
        return;
    }
    // The user panel is detached before session.user changes and shown again only after the
    // caller's record is back.
    sysop_console().detach_user_panel();
    rs.runopts.flags |= OPTF_USER_BORROWED;
    long records = recfile_count(&uf);
    for (long i = 0; i < records && !listing_stopped(); ++i) {
        // The record lands in session.user before it is tested, so even skipped users replace the
        // caller's data until the loop is over.
        if (recfile_read(&uf, i, &rs.session.user) != REC_OK) break;
        const USERREC& u = rs.session.user;
        if (u.flags & (USERF_DELETED | USERF_HIDDEN)) continue;
        std::string name = by_real_name ? field_text(u.real_name) : field_text(u.alias);
        if (wildcard_match(pattern.c_str(), name.c_str())) print_prompt(PROMPT_USER_LIST_FORMAT);
    }
    close_user_file(&uf);
    rs.runopts.flags &= static_cast<uint16_t>(~OPTF_USER_BORROWED);
    rs.session.user = *mine;
    delete mine;
    sysop_console().show_user_panel();
    // A hang-up noticed during the listing is handled here. The mark is cleared first, then
    // logoff_hung_up runs with the caller's own record in place.
    if (rs.session.logged_off) {
        rs.session.logged_off = 0;
        logoff_hung_up();
    }
}

void show_credits()
{
    show_version();
    out_printf("Written by the Velnor BBS developers.\n");
    out_printf("Thanks to everyone who tested it.\n");
}

void usage_buckets(time_t start, time_t now, uint32_t hours[24], uint32_t days[7])
{
    uint64_t hour_seconds[24] = {}, day_seconds[7] = {};
    time_t at = start;
    // Walks from one clock hour to the next. From 10:40 to 12:15 it adds 20 minutes to hour 10, 60
    // to hour 11 and 15 to hour 12. When start is not before now, all buckets stay 0.
    while (at < now) {
        struct tm lt {};
        // The local time is worked out again for each piece, so a change to or from summer time
        // puts the later pieces into the right hours.
        localtime_r(&at, &lt);
        // The rest of this clock hour, or less when now comes first.
        time_t next = at + (3600 - (lt.tm_min * 60 + lt.tm_sec));
        // A piece without length, as at minute 59 and second 60, would keep the loop from ending;
        // it jumps to now instead.
        if (next > now || next <= at) next = now;
        hour_seconds[lt.tm_hour] += static_cast<uint64_t>(next - at);
        day_seconds[lt.tm_wday] += static_cast<uint64_t>(next - at);
        at = next;
    }
    // Seconds are summed first and divided once, so a bucket loses less than a minute in total and
    // not in each piece.
    for (int i = 0; i < 24; ++i) hours[i] = static_cast<uint32_t>(hour_seconds[i] / 60);
    for (int i = 0; i < 7; ++i) days[i] = static_cast<uint32_t>(day_seconds[i] / 60);
}

void usage_graph()
{
    ACTIVITYSCOPE activity(ACT_USAGE_GRAPH);
    const SYSSTAT& st = run_state().sysstat;
    // The time is taken once, so both charts and their headers end at the same moment.
    time_t now = host_now();
    uint32_t hours[24], days[7];
    usage_buckets(static_cast<time_t>(st.stats_since), now, hours, days);
    unsigned long hour_pc[24], day_pc[7];
    percents(st.hour_minutes, hours, 24, hour_pc);
    percents(st.day_minutes, days, 7, day_pc);
    std::string since = std::to_string(st.stats_since), to = std::to_string(static_cast<long long>(now));
    const char* args[] = {since.c_str(), to.c_str()};

    print_prompt_data(PROMPT_HOURLY_USAGE, 2, args);
    print_chart(hour_pc, 24, "\xDB\xDB ", "** ", "   ", HOUR_BASE);
    set_attr(12);
    out_printf("\n    ");
    // Hours 0 and 12 are both labelled 12, and hour 13 becomes 01.
    for (int i = 0; i < 24; ++i) out_printf(" %02d", i % 12 == 0 ? 12 : i % 12);
    set_attr(11);
    out_printf("\n     Midnight                            Noon\n");
    if (call_ended()) return;

    print_prompt_data(PROMPT_DAILY_USAGE, 2, args);
    print_chart(day_pc, 7, "\xDB\xDB\xDB ", "*** ", "    ", DAY_BASE);
    set_attr(12);
    out_printf("\n    ");
    static const char* const NAMES[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (const char* n : NAMES) out_printf(" %.3s", n);
    out_printf("\n");
}

int top_users_command(MENUCMD* command)
{
    top_users(command->data);
    return FEATURE_DONE;
}

int calls_today_command(MENUCMD*)
{
    list_calls_today();
    return FEATURE_DONE;
}

int user_list_command(MENUCMD* command)
{
    const char* d = command->data ? command->data : "";
    // Only the first character counts: R or r lists by real name, anything else, or no data, by
    // alias.
    list_users(d[0] == 'R' || d[0] == 'r');
    return FEATURE_DONE;
}

int credits_command(MENUCMD*)
{
    show_credits();
    return FEATURE_DONE;
}

int usage_graph_command(MENUCMD*)
{
    usage_graph();
    return FEATURE_DONE;
}
