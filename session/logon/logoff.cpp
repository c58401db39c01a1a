// Logoff and the previous-callers file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <strings.h>

#include "layouts/prevcall.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_stream.h"
#include "platform/modem/modem.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/logon/logon.h"
#include "session/paths/session_util.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/caller_extras.h"
#include "session/providers/menu_engine.h"
#include "session/providers/message_base.h"
#include "session/providers/node_queues.h"
#include "session/providers/sysop_console.h"
#include "session/stats/sysstat_file.h"
#include "session/stats/wfc_screen.h"
#include "session/users/users.h"
#include "store/logs/call_log.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int SETTING_TIME_BANK = 17;
// Most seconds that out_of_time takes off time_today while the time bank is open.
constexpr uint32_t BANK_SECONDS = 120;

uint32_t add_u32(uint32_t a, int64_t b)
{
    int64_t v = static_cast<int64_t>(a) + b;
    if (v < 0) return 0;
    if (v > UINT32_MAX) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

uint16_t plus_one(uint16_t v) { return v == UINT16_MAX ? v : static_cast<uint16_t>(v + 1); }

bool same_day_of_month(time_t a, time_t b)
{
    struct tm ta {
    }, tb{};
    localtime_r(&a, &ta);
    localtime_r(&b, &tb);
    return ta.tm_mday == tb.tm_mday;
}

// Opens prevcall.dat for update, making it first when missing: a "wb"
// create could empty the file another node has just written to.
FILE* open_prevcall()
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "prevcall.dat", DIR_SYSTEM) != 0) return nullptr;
    FILE* f = shared_open(path, "r+b");
    if (f) return f;
    int fd = host_open(path, O_WRONLY | O_CREAT | O_CLOEXEC, DATA_FILE_MODE);
    if (fd < 0) return nullptr;
    close(fd);
    return shared_open(path, "r+b");
}

// Set by the logoff command that leaves the user record unsaved: its call
// still counts, unlike a logon that failed.
bool unsaved_logoff = false;

// Brings the call into the user record in memory; logoff decides whether it is saved. It must run
// while the activity still shows how far the call came, since the areas are kept only from
// ACT_MENU_PROMPT on.
void update_user_counters(time_t now)
{
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;
    USERREC& u = s.user;
    // finish_logon compares last_on with the day of the next call to decide whether the daily
    // counters start afresh.
    u.last_on = static_cast<uint32_t>(s.logon_time);
    int64_t on = static_cast<int64_t>(now) - s.logon_time;
    // A clock set back during the call gives a negative time, which counts as 0.
    u.time_today = add_u32(u.time_today, on > 0 ? on : 0);
    u.calls = add_u32(u.calls, 1);
    u.calls_today = plus_one(u.calls_today);
    if (rs.runopts.activity >= ACT_MENU_PROMPT && (rs.config.flags & CFGF_SAVE_DEFAULT_AREAS)) {
        u.last_msg_area = s.msg_area;
        u.last_msg_group = s.msg_group;
        u.last_file_area = s.file_area;
        u.last_file_group = s.file_group;
    }
}

void echo_export()
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "echoinfo.dat", DIR_MSGBASE) == 0 && host_exists(path)) message_base().export_fido_msgs();
}

}  // namespace

// Adds the ended call to prevcall.dat, unless the user is hidden or local calls are excluded. A
// file that cannot be opened is passed over silently; a failed write is logged.
void append_prevcall(time_t logoff_time)
{
    const RUNSTATE& rs = run_state();
    const SESSION& s = rs.session;
    if (s.user.flags & USERF_HIDDEN) return;
    if ((s.mode & MODE_LOCAL) && (rs.config.flags2 & CFGF2_EXCLUDE_LOCAL)) return;
    FILE* f = open_prevcall();
    if (!f) return;
    PREVCALL rec{};
    char alias[USER_NAME_SIZE], city[sizeof s.user.city], state[sizeof s.user.state];
    get_text_field(alias, sizeof alias, s.user.alias);
    get_text_field(city, sizeof city, s.user.city);
    get_text_field(state, sizeof state, s.user.state);
    set_text_field(rec.alias, alias);
    rec.node = static_cast<uint16_t>(rs.node_number);
    rec.rate = (s.mode & MODE_LOCAL) ? PREVCALL_RATE_LOCAL : static_cast<int32_t>(s.connect_rate);
    char city_state[64];
    snprintf(city_state, sizeof city_state, "%s, %s", city, state);
    set_text_field(rec.city_state, city_state);
    rec.logon_time = static_cast<uint32_t>(s.logon_time);
    rec.logoff_time = static_cast<uint32_t>(logoff_time);
    struct stat st {};
    int fd = host_stream_fd(f);
    // The file holds one day's calls: a call that began before the day
    // rollover emptied it is left out.
    if (fd >= 0 && fstat(fd, &st) == 0 && same_day_of_month(st.st_mtime, s.logon_time) && fseek(f, 0, SEEK_END) == 0 &&
        fwrite(&rec, sizeof rec, 1, f) != 1)
        log_error("Unable to write prevcall.dat");
    fclose(f);
}

// Spreads the call over the hour and weekday tables, in minutes of local time. A call from 22:50
// to 00:10 gives hour 22 ten minutes, hour 23 sixty and hour 0 ten; the weekday moves on when h
// wraps to 0, so the last ten belong to the next day.
void add_usage(time_t start, time_t end)
{
    SYSSTAT& st = run_state().sysstat;
    if (end < start) return;
    st.secs_today = add_u32(st.secs_today, end - start);
    struct tm ts {
    }, te{};
    localtime_r(&start, &ts);
    localtime_r(&end, &te);
    int h = ts.tm_hour, m = ts.tm_min, d = ts.tm_wday;
    for (int steps = 0; h != te.tm_hour && steps < 24; ++steps) {
        st.hour_minutes[h] = add_u32(st.hour_minutes[h], 60 - m);
        st.day_minutes[d] = add_u32(st.day_minutes[d], 60 - m);
        h = (h + 1) % 24;
        if (h == 0) d = (d + 1) % 7;
        m = 0;
    }
    // m is 0 if the loop ran, otherwise the starting minute: 14:05 to 14:20 leaves 15.
    int rest = te.tm_min - m;
    if (rest > 0) {
        st.hour_minutes[h] = add_u32(st.hour_minutes[h], rest);
        st.day_minutes[d] = add_u32(st.day_minutes[d], rest);
    }
}

// Closes the call: hangs up, logs and counts it, and puts the node back to ACT_WAITING. A second
// logoff returns at once through logged_off, so one raised by a step further down does not count
// the call twice. The result is always 0.
int logoff(const char* reason)
{
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;
    if (s.logged_off) return 0;
    note_call_end(reason);
    if (caller_extras().close_page_window()) log_caller("tried to chat\n");
    s.logged_off = 1;
    sysop_console().arrange_panels();
    draw_wfc_screen(0);
    modem_hangup();
    menu_engine().free_gosub_stack();
    time_t now = host_now();
    if (rs.runopts.activity > ACT_CONNECT)
        log_caller("%s Time on:%.2f", reason, static_cast<double>(now - s.logon_time) / 60.0);
    // A call that ends inside the logon (wrong passwords, calls per day used
    // up) is no call of the user whose name was tried: it is in the caller
    // log under its reason, but not among the calls of the day, the
    // previous callers or the usage figures.
    bool failed_logon = rs.runopts.activity == ACT_LOGON && !unsaved_logoff;
    // The flag outlives the call and would otherwise make the next failed logon count as a real
    // call.
    unsaved_logoff = false;
    if (s.record_index != NO_USER_INDEX && failed_logon) {
        sysop_console().detach_user_panel();
        s.record_index = NO_USER_INDEX;
    } else if (s.record_index != NO_USER_INDEX) {
        sysop_console().detach_user_panel();
        rs.sysstat.calls_today = plus_one(rs.sysstat.calls_today);
        append_prevcall(now);
        update_user_counters(now);
        // After "/N" the activity is ACT_LOGON, so the call enters the statistics but the user
        // record stays unsaved.
        if (rs.runopts.activity != ACT_LOGON) save_user(1);
        add_usage(static_cast<time_t>(s.logon_time), now);
        s.record_index = NO_USER_INDEX;
        echo_export();
    }
    update_sysstat(1);
    // Changed only now, because the tests above and update_user_counters read the activity of the
    // call that is ending.
    rs.runopts.activity = ACT_WAITING;
    if (rs.node_number != 0) node_queues().drain_queue();
    return 0;
}

void logoff_timed_out() { logoff("TIMED OUT"); }

// Returns 0 when the caller has gained time and may go on, 1 when the call was ended.
int out_of_time()
{
    USERREC& u = run_state().session.user;
    print_prompt(PROMPT_OUT_OF_TIME);
    if (u.time_bank != 0 && prompt_yes_no(PROMPT_TAKE_TIME_OUT, 1) == 1) {
        // Lowered by what can be taken (never below zero) and raised by the same.
        uint32_t lent = u.time_today < BANK_SECONDS ? u.time_today : BANK_SECONDS;
        // time_today counts against the limit, so lowering it lends the caller up to two minutes
        // for using the bank. With 50 seconds used only 50 are lent, which keeps the unsigned
        // value from wrapping. The loan is added back to the current value, so a change made to
        // time_today in between is kept.
        u.time_today -= lent;
        caller_extras().change_user_setting("", SETTING_TIME_BANK);
        u.time_today = add_u32(u.time_today, lent);
        if (get_time_left() > 0) return 0;
    }
    logoff("Ran out of Time");
    return 1;
}

int logoff_hung_up()
{
    RUNSTATE& rs = run_state();
    // With this flag set the call is only marked as ended: logoff would count and save whatever
    // record the session holds now.
    if (rs.runopts.flags & OPTF_USER_BORROWED) {
        rs.session.logged_off = 1;
        return 1;
    }
    // A remote caller's waiting output is dropped before logoff runs, as the line is gone.
    if (!(rs.session.mode & MODE_LOCAL)) discard_unsent_output();
    logoff("HUNG UP");
    return 1;
}

void logoff_sysop_hangup(const char* text)
{
    out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
    if (text && text[0]) out_printf("\n%s\n", text);
    logoff("had SYSOP HANG UP");
}

void logoff_command(const char* data)
{
    if (data && strcasecmp(data, "/N") == 0) {
        // Both steps are needed: ACT_LOGON keeps logoff from saving the record, and unsaved_logoff
        // keeps it from taking the call for a failed logon.
        set_activity(ACT_LOGON);
        unsaved_logoff = true;
    }
    logoff("Logged off");
}
