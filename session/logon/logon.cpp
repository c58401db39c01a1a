// The logon procedure.
#include <sodium.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/host_clock.h"
#include "platform/modem/modem.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "session/logon/logon.h"
#include "session/logon/logon_internal.h"
#include "session/menufiles/menu_files.h"
#include "session/paths/logon_settings.h"
#include "session/paths/session_util.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/prompts/screen_lists.h"
#include "session/providers/caller_extras.h"
#include "session/providers/events.h"
#include "session/providers/message_base.h"
#include "session/providers/node_queues.h"
#include "session/providers/sysop_console.h"
#include "session/sacs/sacs.h"
#include "session/startup/console_panels.h"
#include "session/stats/status_line.h"
#include "session/users/user_input.h"
#include "session/users/users.h"
#include "store/logs/call_log.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"
#include "store/users/user_password.h"

namespace {

// Rows given to a remote caller whose session has a rip_version, in place of the user's own
// screen_lines.
constexpr int RIP_ROWS = 43;
constexpr uint8_t BACKSPACE = 8;
constexpr int DAY_SECONDS = 86400;

// When this is not empty, a local logon takes this user without asking for a name.
char command_alias[LOGON_NAME_MAX + 1];
int newuser_state = NEWUSER_NONE;

SESSION& session() { return run_state().session; }
const CONFIG& config() { return run_state().config; }
bool call_ended() { return session().logged_off != 0; }
bool is_local() { return (session().mode & MODE_LOCAL) != 0; }

// Strips blanks at both ends in place; tabs stay. The move includes the NUL, and a text of blanks
// alone is already empty after the first loop.
void trim(char* text)
{
    size_t len = strlen(text);
    while (len && text[len - 1] == ' ') text[--len] = 0;
    size_t lead = strspn(text, " ");
    if (lead) memmove(text, text + lead, len - lead + 1);
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An automatic logon of alias: no password, no screens.
int auto_logon(const char* alias)
{
    // The outcome is 0 when the alias is refused here or not found, and logon then gives up
    // without showing the name prompt.
    if (!is_clean_text(alias)) return 0;
    SESSION& s = session();
    long index = find_user_by_name(alias, &s.user, USERKEY_ALIAS);
    if (index < 0) return 0;
    s.record_index = static_cast<uint16_t>(index);
    return 1;
}

// The year is compared too, since the same day number comes round each year.
bool on_another_day(time_t a, time_t b)
{
    struct tm ta {
    }, tb{};
    localtime_r(&a, &ta);
    localtime_r(&b, &tb);
    return ta.tm_year != tb.tm_year || ta.tm_yday != tb.tm_yday;
}

// A message from the board (system-message mode: the text comes from
// msgtmp of the temporary directory) with options of the form
// "/A%d/S\"...\"/T\"%s\"/C". Nothing is posted when msgtmp cannot be written.
void post_board_notice(const char* options, const char* const* lines)
{
    char path[DOS_PATH_SIZE];
    FILE* f = make_path(path, "msgtmp", DIR_TEMP) == 0 ? shared_open(path, "wt") : nullptr;
    if (!f) return;
    for (const char* const* l = lines; *l; ++l) fputs(*l, f);
    // Flushing first brings a write error to light before the file is closed, so a cut-off text is
    // not posted.
    bool written = fflush(f) == 0;
    fclose(f);
    if (written) message_base().post_message(options, -2);
}

void post_invalid_password_notice(const char* alias)
{
    const CONFIG& c = config();
    SESSION& s = session();
    s.user.alias[0] = 0;
    s.logged_off = 0;
    static const char* const LINES[] = {"   This is the BBS notifying you that at this time someone tried\n",
                                        "to logon as you and failed to enter your password.\n", nullptr};
    char options[128];
    snprintf(options, sizeof options, "/A%d/S\"Illegal Password Entered\"/T\"%s\"/C", c.invalid_pw_area, alias);
    post_board_notice(options, LINES);
    s.logged_off = 1;
}

// The sysop's note when an account has met its threshold of wrong
// passwords over several calls: the error log always, and a message to the
// sysop in the invalid-password area when there is one.
void tell_sysop_of_failures(const USERREC& user, int failures)
{
    const CONFIG& c = config();
    char alias[USER_NAME_SIZE];
    get_text_field(alias, sizeof alias, user.alias);
    log_error("%d wrong passwords for %s since its last logon", failures, alias);
    log_caller("sysop told of %d wrong passwords for this account", failures);
    // A negative area means that there is none; the two log entries are then the whole report.
    if (c.invalid_pw_area < 0) return;
    char sysop[sizeof c.sysop_name], line[128];
    get_text_field(sysop, sizeof sysop, c.sysop_name);
    snprintf(line, sizeof line, "%d wrong passwords were typed for %s since its last logon.\n", failures, alias);
    const char* const lines[] = {"   This is the BBS notifying you that callers keep trying\n", line, nullptr};
    char options[160];
    snprintf(options, sizeof options, "/A%d/S\"Password attacks\"/T\"%s\"/C", c.invalid_pw_area, sysop);
    post_board_notice(options, lines);
}

// Too many wrong passwords: the call ends.
int refuse_logon()
{
    const CONFIG& c = config();
    SESSION& s = session();
    print_prompt(PROMPT_INVALID_LOGON);
    bool feedback = false;
    // The offer to write to the sysop is made only when a feedback area is set.
    if (c.feedback_pw_area >= 0 && prompt_yes_no(PROMPT_INVPASS_FEEDBACK, 1) == 1) {
        char sysop[sizeof c.sysop_name];
        get_text_field(sysop, sizeof sysop, c.sysop_name);
        char options[128];
        // The caller has not logged on: the message says so in its text
        // (/U), and while it is written the session holds no user record,
        // so nothing of it is credited to or saved in the account whose
        // name was tried. The call stays a logon that failed.
        snprintf(options, sizeof options, "/A%d/T\"%s\"/N/C/U", c.feedback_pw_area, sysop);
        // The index is put back after the message because logoff uses it to let go of the record
        // and its panel.
        uint16_t kept_index = s.record_index;
        s.record_index = NO_USER_INDEX;
        message_base().post_message(options, -1);
        s.record_index = kept_index;
        // Posting may have changed the activity. logoff must find ACT_LOGON, or it would count the
        // call and save the record of the name that was tried.
        set_activity(ACT_LOGON);
        feedback = true;
    }
    // Name and guest flag are copied before the call is closed, as the notice is written after
    // logoff and empties the alias in the session.
    char alias[USER_NAME_SIZE];
    get_text_field(alias, sizeof alias, s.user.alias);
    bool guest = (s.user.flags & USERF_GUEST) != 0;
    logoff("illegal logon");  // activity 7: the record is not saved
    // The account's owner gets a notice unless the caller has used the feedback offer or the
    // account is a guest's.
    if (c.invalid_pw_area >= 0 && !feedback && !guest) post_invalid_password_notice(alias);
    return 0;
}

// The pause after a wrong password: 1, 2, 4 ... seconds for the n-th of
// this call, capped; from the account's alert threshold on (failures over
// all calls since its last logon) the same doubling, to a longer cap.
void password_delay(int failures, int account_failures)
{
    // failures must be at least 1, or the shift would be negative; ask_password counts before it
    // calls. The third failure gives 1 << 2, or 4 seconds, and from the sixth on it stays at 32
    // before the cap.
    int shift = failures - 1 < 5 ? failures - 1 : 5;
    int seconds = 1 << shift;
    if (seconds > PASSWORD_DELAY_MAX) seconds = PASSWORD_DELAY_MAX;
    int alert = password_alert_threshold();
    // With a threshold of 10 and 13 failures on the account, over is 3 and the pause 8 seconds, if
    // the cap allows it. The longer of the two pauses is used, so a new call does not bring a
    // short delay back. A threshold of 0 turns this part off.
    if (alert > 0 && account_failures >= alert) {
        int over = account_failures - alert < 6 ? account_failures - alert : 6;
        int account_seconds = 1 << over;
        if (account_seconds > ACCOUNT_DELAY_MAX) account_seconds = ACCOUNT_DELAY_MAX;
        if (account_seconds > seconds) seconds = account_seconds;
    }
    host_sleep_ms(seconds * 1000);
}

enum PWRESULT { PW_OK, PW_BACK_TO_NAME, PW_ENDED };

// One account's password prompt. failures counts the wrong passwords of
// the whole call, whichever names were tried, so going back to the name
// prompt (an empty password) starts no fresh count.
PWRESULT ask_password(int& failures)
{
    SESSION& s = session();
    const CONFIG& c = config();
    for (;;) {
        print_input_prompt(PROMPT_LOGIN_PASSWORD);
        char typed[PASSWORD_MAX + 1];
        input_logon_password(typed, PASSWORD_MAX, &s.user);
        if (call_ended()) {
            // input_logon_password empties only the first byte when the call ends, so the other
            // typed characters are wiped here. sodium_memzero is used because a plain memset
            // before a return may be optimized away.
            sodium_memzero(typed, sizeof typed);
            return PW_ENDED;
        }
        if (!typed[0]) return PW_BACK_TO_NAME;
        int match = check_user_password(&s.user, typed);
        // The typed text is needed for the new hash, so this comes before the wipe. The record is
        // saved only if the hash could be set.
        if (match && user_password_in_clear(&s.user) && set_user_password(&s.user, typed) == 0)
            save_user(1);  // older data: the clear text is replaced by its hash
        sodium_memzero(typed, sizeof typed);
        if (match) {
            clear_password_failures(s.record_index, &s.user);
            return PW_OK;
        }
        // Stops at 255, so the count cannot run on when password_tries is 0 and sets no limit.
        if (failures < 255) ++failures;
        log_caller("wrong password, try %d", failures);
        // Unlike failures, this count belongs to the account and runs over several calls.
        int account = note_password_failure(s.record_index, &s.user);
        // Testing for equality tells the sysop once, when the count reaches the threshold, and not
        // again for each failure after it. The test for above 0 keeps a threshold of 0 from
        // matching.
        if (account > 0 && account == password_alert_threshold()) tell_sysop_of_failures(s.user, account);
        password_delay(failures, account);
        // The pause has already been served, so the last try costs as much as the others.
        // refuse_logon returns 0, which makes this PW_ENDED.
        if (c.password_tries != 0 && failures >= c.password_tries) return refuse_logon() ? PW_OK : PW_ENDED;
        print_prompt(PROMPT_INVALID_PASSWORD);
    }
}

// Steps of a name that is not in the user file; 1 registered, 0 the call
// ends, -1 back to the name prompt.
int offer_new_user(const char* name, bool window_open)
{
    SESSION& s = session();
    const CONFIG& c = config();
    set_text_field(s.user.alias, name);
    log_caller("not in user file");
    // Any answer but yes goes back to the name prompt; if the call has ended meanwhile,
    // input_user_name notices it there.
    if (prompt_yes_no(PROMPT_LOGON_NOT_FOUND, 0) != 1) return -1;
    if (call_ended()) return 0;
    // No new users are taken while a logon window is open; the call ends without a registration.
    if (window_open) {
        modem_hangup();
        return 0;
    }
    if (c.flags & CFGF_SYSTEM_CLOSED) {
        print_prompt(PROMPT_NO_NEW);
        log_caller("New user logon - System is Closed");
        modem_hangup();
        return 0;
    }
    // This clears the whole user record, so the alias set above is lost and has to be set again.
    reset_session_user();
    set_text_field(s.user.alias, name);
    // Without aliases the name typed at the prompt is the real name as well.
    if (!(c.flags & CFGF_ALLOW_ALIASES)) set_text_field(s.user.real_name, name);
    // The new user's questions have the configured time-out.
    int kept = set_short_input_timeout(0);
    int made = new_user();
    // The short time-out goes back in force, since identify_caller is still running.
    set_short_input_timeout(kept);
    return made ? 1 : 0;
}

// The node's logon condition (the sysop's, or a logon window of the
// events) does not admit the caller: the caller is told, the log says why.
void refuse_by_logon_condition()
{
    const SESSION& s = session();
    // The field may be filled to its last byte without a NUL, hence the extra byte and the
    // precision in the format.
    char sacs[sizeof s.logon_sacs + 1];
    std::snprintf(sacs, sizeof sacs, "%.*s", int(sizeof s.logon_sacs), s.logon_sacs);
    out_printf("\nThis node admits only some callers at this time. Please call again later.\n");
    if (sacs[0])
        log_caller("Refused by the node's logon condition \"%s\"", sacs);
    else
        log_caller("Refused by the condition of a logon window of the events");
    note_call_end("refused by the logon condition");
    modem_hangup();
}

// Checks on a found user; false ends the call.
bool may_log_on()
{
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;
    char alias[USER_NAME_SIZE], sysop[USER_NAME_SIZE];
    get_text_field(alias, sizeof alias, s.user.alias);
    get_text_field(sysop, sizeof sysop, rs.config.sysop_name);
    // Guests may be on several nodes at once. Node number 0 skips the check, as logoff skips the
    // node queue for it.
    if (rs.node_number != 0 && !(s.user.flags & USERF_GUEST) && node_queues().is_user_online(alias)) {
        print_prompt(PROMPT_MULTI_LOGON);
        modem_hangup();
        return false;
    }
    if ((rs.config.flags & CFGF_NO_REMOTE_SYSOP) && same_user_name(alias, sysop) && !is_local()) {
        out_printf("Can't logon as the sysop from remote\n");
        log_caller("attempted remote sysop logon");
        modem_hangup();
        return false;
    }
    return true;
}

void warn_of_event()
{
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;
    if (s.event_time < 0 || (s.user.flags & USERF_GUEST)) return;
    int64_t now = host_now();
    int64_t to_event = s.event_time - now;
    // Seconds the caller has left: the limit less this call and the earlier time of the day. With
    // 3600 allowed, 600 on this call and 1200 before it, 1800 remain. This needs time_limit in
    // seconds, so read_limits must have run.
    int64_t allowed = static_cast<int64_t>(s.time_limit) - (now - s.logon_time + s.user.time_today);
    // No warning is given when the caller's own time runs out before the event or the event is
    // further off than the warning time. With 1800 seconds left, an event in 1200 seconds and a
    // warning time of 30 minutes, the prompt says 20.
    if (to_event < 0 || allowed < to_event || to_event > static_cast<int64_t>(rs.config.event_warning) * 60) return;
    print_prompt_fmt(PROMPT_EVENT_WILL_OCCUR, "%ld", static_cast<long>(to_event / 60));
    pause_prompt(0);
}

void check_password_age()
{
    const CONFIG& c = config();
    SESSION& s = session();
    // 0 days turns the check off, and guests are never asked.
    if (c.change_pw_days == 0 || (s.user.flags & USERF_GUEST)) return;
    int64_t since = static_cast<int64_t>(host_now()) - s.user.last_pw_change;
    // With 30 days the password expires once more than 2592000 seconds have passed.
    if (since <= static_cast<int64_t>(c.change_pw_days) * DAY_SECONDS) return;
    print_prompt_fmt(PROMPT_PASSWORD_EXPIRED, "%ld", static_cast<long>(since / DAY_SECONDS));
    caller_extras().change_user_setting("", 1);
}

int caller_screen_rows()
{
    const SESSION& s = session();
    if (is_local()) return ::screen_rows();  // the local console's own rows
    if (s.rip_version[0]) return RIP_ROWS;
    return s.user.screen_lines;
}

// Step 9: the caller is in.
int finish_logon(bool is_new, bool test_window)
{
    SESSION& s = session();
    // The working level starts each call from the stored one, before anything below looks at the
    // user.
    s.user.online_sl = s.user.actual_sl;
    // For a new user reset_session_user has already set the logon time and blank daily counters.
    if (!is_new) {
        time_t now = host_now();
        s.logon_time = static_cast<int32_t>(now);
        // The counters must be cleared before read_limits, which would otherwise hold the calls of
        // an earlier day against today's limit and end the call.
        if (on_another_day(static_cast<time_t>(s.user.last_on), now)) {
            s.user.time_today = 0;
            s.user.kb_today = 0;
            s.user.calls_today = 0;
            save_user(0);
        }
    }
    read_limits();
    if (call_ended()) return 0;
    log_caller("security level %d, %ld minutes left", s.user.actual_sl, static_cast<long>(get_time_left() / 60));
    sysop_console().show_user_panel();
    // show_logon_screens made its check before the caller was known; this one comes when the user
    // record and limits are loaded. Automatic logons skip those screens, so they always ask for
    // it.
    if (test_window && !events().check_logon_events(1)) {
        refuse_by_logon_condition();
        return 0;
    }
    if (complete_user_data()) return 0;
    set_screen_rows(caller_screen_rows());
    events().run_due_events(1);
    warn_of_event();
    if (call_ended()) return 0;
    // From here on logoff counts the call and saves the record. While the activity is ACT_LOGON it
    // treats an ending as a failed logon.
    set_activity(ACT_MENU);
    sysop_console().arrange_panels();
    draw_status_line();
    check_password_age();
    message_base().set_start_areas(3);
    return 1;
}

enum IDENTIFYRESULT { IDENTIFY_ENDED, IDENTIFY_KNOWN, IDENTIFY_NEW };

// Steps 4 to 8: the name loop and the password, each question with the
// short time-out of the logon.
IDENTIFYRESULT identify_caller(int entry_kind, bool window_open)
{
    SESSION& s = session();
    // The short time-out holds as long as this object lives, that is until the function returns;
    // offer_new_user suspends it for the questions to a new user.
    SHORTINPUTTIMEOUT short_timeout;
    int failures = 0;
    for (;;) {
        // Each round starts with no record, so nothing from the previous name is still attached if
        // the call ends at the prompt.
        s.user.alias[0] = 0;
        s.record_index = NO_USER_INDEX;
        char name[LOGON_NAME_MAX + 1];
        unsigned long number = 0;
        int got = input_user_name(name, &number, PROMPT_LOGIN_PROMPT);
        if (got == 0) return IDENTIFY_ENDED;
        long index = -1;
        if (got == 2) {
            // A number above 65535 is looked up as 0. Without that, 4294967297 would be cut to 1
            // by the cast where unsigned long has 64 bits, and would find another user.
            index = read_user_by_number(static_cast<unsigned>(number > 0xFFFFul ? 0 : number), &s.user);
            // A deleted account cannot be logged on to by its number.
            if (index < 0 || (s.user.flags & USERF_DELETED)) continue;
        } else {
            index = find_user_by_name(name, &s.user, USERKEY_BOTH);
        }
        if (index < 0) {
            int r = offer_new_user(name, window_open);
            if (r < 0) continue;
            return r ? IDENTIFY_NEW : IDENTIFY_ENDED;
        }
        s.record_index = static_cast<uint16_t>(index);
        // Set before the password is asked, so the time logged for a failed logon runs from here
        // and not from an older value; finish_logon sets it again for the real start.
        s.logon_time = static_cast<int32_t>(host_now());
        if (!may_log_on()) return IDENTIFY_ENDED;
        // A guest account that has a password is asked for it like the others.
        bool guest_without_password = (s.user.flags & USERF_GUEST) && !user_has_password(&s.user);
        if (!guest_without_password && entry_kind != LOGON_SYSOP_LOCAL) {
            PWRESULT pw = ask_password(failures);
            // failures is declared outside the loop, so trying another name does not bring the
            // count back to 0.
            if (pw == PW_BACK_TO_NAME) continue;
            if (pw == PW_ENDED) return IDENTIFY_ENDED;
        }
        return IDENTIFY_KNOWN;
    }
}

void show_logon_screens(bool* window_open)
{
    // Drops what came in before the welcome, so it is not taken as an answer to the name prompt.
    fossil_purge_input();
    // A menu named LOGON FRONT takes the place of the welcome screen.
    if (!menu_exists("LOGON FRONT")) show_screen_list("welcome");
    *window_open = events().check_logon_events(0) != 0;
    if (*window_open) show_screen_list("levent");
}

// The character shown for each typed one, on the caller's side and in the sysop's view; '*' when
// none is configured.
char hidden_char() { return config().hidden_char ? config().hidden_char : '*'; }

// The sysop's local view of a password entry: who is logging on, and how
// many characters have been typed. Neither the stored password (only its
// hash is kept) nor the typed characters are shown.
int open_password_view(const USERREC* user)
{
    const CONFIG& c = config();
    // Returns -1 when the view is switched off, no user is given or the window cannot be opened;
    // the entry then goes on without it.
    if (!(c.flags & CFGF_VIEW_PW_LOCALLY) || !user) return -1;
    int id = win_open(48, 1, 80, 6, 5, c.colors[COLOR_HELP_WINDOW], 32);
    if (id < 0) return -1;
    char alias[USER_NAME_SIZE], text[64];
    get_text_field(alias, sizeof alias, user->alias);
    snprintf(text, sizeof text, "Name      :%-20s\n", alias);
    win_write(text, win_find(id));
    snprintf(text, sizeof text, "Sec. Level:%-20u\n", user->actual_sl);
    win_write(text, win_find(id));
    // The text ends without a line feed, so the hidden characters written later follow directly
    // after "Entered".
    win_write("Password  :\nEntered   :", win_find(id));
    return id;
}

}  // namespace

int new_user_state() { return newuser_state; }
void set_new_user_state(int state) { newuser_state = state; }

// A null alias clears the name, and logon asks for one as usual.
void set_command_line_alias(const char* alias) { set_text_field(command_alias, alias ? alias : ""); }

// Returns 0 when the call has ended, 1 for a name and 2 for a user number in *number. name must
// hold LOGON_NAME_MAX + 1 bytes. A null number switches number entry off, and a negative prompt
// prints none.
int input_user_name(char* name, unsigned long* number, int prompt)
{
    const CONFIG& c = config();
    for (;;) {
        if (prompt >= 0) print_input_prompt(prompt);
        input_line(name, LOGON_NAME_MAX);
        if (call_ended()) return 0;
        trim(name);
        if (!is_clean_text(name)) continue;
        // Only digits to the end count as a number: "123" returns 2, while "12ab" falls through
        // and is refused below because it does not start with a letter. The cast is needed because
        // isdigit is undefined for negative values.
        if (number && isdigit(static_cast<unsigned char>(name[0]))) {
            char* end = nullptr;
            unsigned long n = strtoul(name, &end, 10);
            if (end && *end == 0) {
                *number = n;
                return 2;
            }
        }
        // Without aliases a name needs a blank inside, as between first and last name; trim has
        // already removed those at the ends.
        bool blank = strchr(name, ' ') != nullptr;
        bool aliases = (c.flags & CFGF_ALLOW_ALIASES) != 0;
        if (!blank && !aliases) print_prompt(PROMPT_MUST_ENTER_REAL);
        if (!is_letter(name[0])) continue;
        if (blank || aliases) return 1;
    }
}

// Reads a password with hidden echo. buffer must hold max + 1 bytes. When the call ends the result
// is an empty string, so callers test call_ended before they take it as an empty entry.
void input_logon_password(char* buffer, int max, const USERREC* user)
{
    int n = 0;
    buffer[0] = 0;
    int view = open_password_view(user);
    for (;;) {
        uint8_t c = get_char();
        // Tested before c is used, since a call that ended during get_char leaves no key to act
        // on.
        if (call_ended()) {
            buffer[0] = 0;
            if (view >= 0) win_close(view);
            return;
        }
        if (c == '\r') break;
        if (c == BACKSPACE || c == 0x7F) {
            if (n > 0) {
                --n;
                // Back, overwrite with a blank, back again: this removes the last hidden character
                // from the screen.
                out_printf("%c %c", BACKSPACE, BACKSPACE);
                if (view >= 0) win_write("\b \b", win_find(view));
            }
        } else if (c > 31 && n < max) {
            // n never passes max, so the closing NUL fits. Characters beyond max are dropped
            // without an echo, which keeps the characters shown equal to those stored.
            buffer[n++] = static_cast<char>(c);
            out_char(static_cast<uint8_t>(hidden_char()));
            if (view >= 0) {
                char echo[2] = {hidden_char(), 0};
                win_write(echo, win_find(view));
            }
        }
    }
    buffer[n] = 0;
    out_printf("\n");
    if (view >= 0) win_close(view);
}

// Returns 1 when the caller is in and 0 when not. A command-line alias goes before the sysop's
// automatic logon; both work only locally, skip screens and password, and do not fall back to the
// prompt. Otherwise the screens come first, then name and password, then finish_logon.
int logon(int entry_kind)
{
    RUNSTATE& rs = run_state();
    set_activity(ACT_LOGON);
    newuser_state = NEWUSER_NONE;
    if (command_alias[0] && is_local()) return auto_logon(command_alias) ? finish_logon(false, true) : 0;
    if ((rs.config.flags & CFGF_SYSOP_AUTOLOGIN) && is_local()) {
        char sysop[USER_NAME_SIZE];
        get_text_field(sysop, sizeof sysop, rs.config.sysop_name);
        return auto_logon(sysop) ? finish_logon(false, true) : 0;
    }
    bool window_open = false;
    show_logon_screens(&window_open);
    int found = identify_caller(entry_kind, window_open);
    if (found == IDENTIFY_ENDED) return 0;
    // The logon condition is tested again only if a window was open at the first check.
    return finish_logon(found == IDENTIFY_NEW, window_open);
}

void logon_as_user()
{
    SESSION& s = session();
    // Changing to another user works only from the logon menu; elsewhere nothing happens.
    if (run_state().runopts.activity != ACT_LOGON_MENU) return;
    char name[LOGON_NAME_MAX + 1];
    unsigned long number = 0;
    int got = input_user_name(name, &number, PROMPT_LOGIN_PROMPT);
    if (got == 0) return;
    // The record is read straight into the session, replacing the user there. That is why a
    // failure further down has to reset the session's user.
    long index = got == 2 ? read_user_by_number(static_cast<unsigned>(number > 0xFFFFul ? 0 : number), &s.user)
                          : find_user_by_name(name, &s.user, USERKEY_BOTH);
    bool ok = false;
    // The index is tested first, because the flags mean something only when a record was found.
    if (index < 0 || (s.user.flags & USERF_DELETED)) {
        print_prompt(PROMPT_USER_NOT_FOUND);
    } else if (s.user.flags & USERF_GUEST) {
        print_prompt(PROMPT_BAD_GUEST_FUNCTION);
    } else {
        print_input_prompt(PROMPT_LOGIN_PASSWORD);
        char typed[PASSWORD_MAX + 1];
        input_password(typed, PASSWORD_MAX);
        ok = check_user_password(&s.user, typed) != 0;
        sodium_memzero(typed, sizeof typed);
        if (!ok) {
            log_caller("wrong password for another user");
            print_prompt(PROMPT_INVALID_PASSWORD);
        }
    }
    // Covers an unknown user, a guest and a wrong password alike: the loaded record is discarded
    // and the last condition result is set to 0 for those who test it next.
    if (!ok) {
        reset_session_user();
        set_sacs_last_result(0);
        return;
    }
    // Set only after the password has matched, so the session is not tied to an account before
    // that.
    s.record_index = static_cast<uint16_t>(index);
    log_caller("security level, %d", s.user.actual_sl);
    // The limits depend on the user, so they are worked out again for the new one.
    read_limits();
    set_sacs_last_result(1);
}
