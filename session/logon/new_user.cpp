// The new-user procedure, newuser.ctl and the completeness check at logon.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/host_clock.h"
#include "platform/terminal/terminal.h"
#include "session/logon/logon.h"
#include "session/logon/logon_internal.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/caller_extras.h"
#include "session/providers/menu_engine.h"
#include "session/providers/sysop_console.h"
#include "session/stats/status_line.h"
#include "session/users/user_input.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int NEWUSER_LINE = 80;
// 576 flags at eight to a byte fill 72 bytes of access_flags; apply_keyword ignores numbers beyond
// that.
constexpr int MAX_FLAG = 576;
constexpr int SETTING_ALIAS = 0;
constexpr int SETTING_PHONE = 2;
constexpr int SETTING_ADDRESS = 3;
constexpr int SETTING_BIRTHDAY = 4;
constexpr int SETTING_SCREEN_LINES = 15;
constexpr int SETTING_REAL_NAME = 30;

SESSION& session() { return run_state().session; }
bool call_ended() { return session().logged_off != 0; }

int16_t setting(uint16_t n) { return caller_extras().change_user_setting("", n); }

bool starts_with(const char* line, const char* word) { return strncasecmp(line, word, strlen(word)) == 0; }

// Skips blanks and tabs, then reads digits up to the first other character; text without a leading
// digit gives 0.
unsigned long long read_unsigned(const char* text)
{
    while (*text == ' ' || *text == '\t') ++text;
    if (*text < '0' || *text > '9') return 0;
    unsigned long long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + static_cast<unsigned>(*text - '0');
        // Held at the 32-bit maximum after each digit, so the next multiplication by ten cannot
        // overflow however long the number is: 4294967296 gives 4294967295.
        if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
    }
    return v;
}

bool section_applies(const char* who, int mode, const USERREC* user)
{
    char alias[USER_NAME_SIZE];
    get_text_field(alias, sizeof alias, user->alias);
    // Mode 0 takes the general section, any other mode the validation section.
    if (mode == 0 && strcasecmp(who, "all") == 0) return true;
    if (mode != 0 && strcasecmp(who, "\\VALIDATE USER") == 0) return true;
    // A section named after the caller applies in either mode; the empty alias is ruled out first
    // so that it cannot match an empty section name.
    return alias[0] && same_user_name(who, alias);
}

// True when the line was text shown to the caller.
bool apply_keyword(const char* line, USERREC* user)
{
    if (starts_with(line, "SL:")) {
        unsigned long long v = read_unsigned(line + 3);
        if (v >= 1 && v <= 255) user->online_sl = user->actual_sl = static_cast<uint8_t>(v);
    } else if (starts_with(line, "MONEY:")) {
        user->money = static_cast<uint32_t>(read_unsigned(line + 6));
    } else if (starts_with(line, "GF:")) {
        unsigned long long n = read_unsigned(line + 3);
        // Flags count from 1: flag 10 is bit 1 of byte 1. Bits are only added here, so no section
        // can take a flag away.
        if (n >= 1 && n <= MAX_FLAG) user->access_flags[(n - 1) / 8] |= static_cast<uint8_t>(1u << ((n - 1) % 8));
    } else if (starts_with(line, "LP:")) {
        out_printf("%s\n", line + 3);
        return true;
    } else if (starts_with(line, "NET:")) {
        user->net_credit = static_cast<uint32_t>(read_unsigned(line + 4));
    }
    return false;
}

bool may_apply(int mode)
{
    // Mode 2 is allowed at any point; the others need the menus to be reached or the new-user
    // procedure to be running, which is why new_user sets ACT_NEW_USER around validate_caller.
    int16_t a = run_state().runopts.activity;
    return mode == 2 || a >= ACT_MENU_PROMPT || a == ACT_NEW_USER_MENU || a == ACT_NEW_USER;
}

// Drops bytes a caller may not store in a name (control bytes, 7Fh).
void clean_name(char* field, size_t width)
{
    // Kept bytes move down over dropped ones and the rest of the field is zeroed, so A, 07h, B
    // becomes AB with nothing left behind. The unsigned comparison keeps bytes from 80h up.
    size_t j = 0;
    for (size_t i = 0; i < width && field[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(field[i]);
        if (c >= 0x20 && c != 0x7F) field[j++] = field[i];
    }
    memset(field + j, 0, width - j);
}

// Stops at 65535 instead of wrapping to 0.
uint16_t plus_one(uint16_t v) { return v == UINT16_MAX ? v : static_cast<uint16_t>(v + 1); }

// Appends the session user as a new record; false when it could not be written.
bool register_session_user()
{
    SESSION& s = session();
    s.user.first_on = static_cast<uint32_t>(host_now());
    long index = add_current_user();
    if (index == ADD_USER_NAME_TAKEN) {
        // Another node registered the same name first.
        log_caller("name already taken, not added to the user file");
        return false;
    }
    if (index < 0) {
        log_error("Unable to add the new user to the user file");
        return false;
    }
    draw_status_line();
    sysop_console().show_user_panel();
    s.logon_time = static_cast<int32_t>(host_now());
    SYSSTAT& st = run_state().sysstat;
    st.newusers_today = plus_one(st.newusers_today);
    return true;
}

}  // namespace

void apply_newuser_ctl(int mode, USERREC* user)
{
    if (!may_apply(mode)) return;
    char path[DOS_PATH_SIZE];
    if (make_path(path, "newuser.ctl", DIR_SYSTEM) != 0) return;
    FILE* f = shared_open(path, "rt");
    if (!f) return;
    char line[NEWUSER_LINE + 2];
    bool applies = false;
    bool shown = false;
    // The applies flag holds from one USER: line to the next, so lines above the first are skipped
    // and several matching sections add up, a later SL: or MONEY: replacing an earlier one.
    while (read_ctl_line(line, sizeof line, f)) {
        if (starts_with(line, "USER:"))
            applies = section_applies(line + 5, mode, user);
        else if (applies && apply_keyword(line, user))
            shown = true;
    }
    fclose(f);
    // The next screen often clears the terminal: the caller is given the
    // time to read the lines meant for them.
    if (shown && mode != 2 && !call_ended()) pause_prompt(0);
}

void validate_caller(int mode)
{
    // The record is saved even when no section applied or newuser.ctl could not be opened.
    apply_newuser_ctl(mode, &session().user);
    save_user(0);
}

// Returns 1 when the caller goes on, as a guest or with a new record; 0 when the call ended, no
// alias was given or the record could not be added.
int new_user()
{
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;
    s.user.flags |= USERF_ONE_KEY;
    set_text_field(s.menu_name, "NEW USER");
    int16_t saved = rs.runopts.activity;
    set_activity(saved == ACT_LOGON_MENU ? ACT_NEW_USER_MENU : ACT_NEW_USER);
    log_caller("Started new user procedure");
    menu_engine().run_named_menu("NEW USER");
    set_activity(saved);
    if (call_ended()) return 0;
    // The menu may have asked for the names already; only empty ones are asked for here.
    if (!s.user.real_name[0]) setting(SETTING_REAL_NAME);
    if (!s.user.alias[0]) setting(SETTING_ALIAS);
    if (call_ended()) return 0;
    // Cleaning can empty an alias made up of control bytes, so the alias is tested again before
    // registering.
    clean_name(s.user.alias, sizeof s.user.alias);
    clean_name(s.user.real_name, sizeof s.user.real_name);
    if (s.user.flags & USERF_GUEST) {
        log_caller("became a guest");
        return 1;
    }
    set_activity(ACT_NEW_USER);
    validate_caller(0);
    set_activity(saved);
    if (!s.user.alias[0]) return 0;
    // The caller has been told the account exists (newuser.ctl's lines and
    // their pause): a call that ends there keeps it.
    bool ended = call_ended();
    if (!register_session_user()) return 0;
    log_caller("completed new user procedure");
    return ended ? 0 : 1;
}

void add_new_user_cmd(const char* data)
{
    RUNSTATE& rs = run_state();
    SESSION& s = rs.session;
    int16_t a = rs.runopts.activity;
    // Three cases: inside the new-user procedure the caller is only marked as a guest; a guest
    // with a postponed record is added with the data at hand; any other guest goes through the
    // whole procedure.
    bool guest = (s.user.flags & USERF_GUEST) != 0;
    if (a == ACT_NEW_USER) {
        s.user.flags |= USERF_GUEST;
        s.record_index = NO_USER_INDEX;
        // Data starting with 0 keeps the registration for a later use of this command.
        set_new_user_state(data && data[0] == '0' ? NEWUSER_GUEST_ADD : NEWUSER_GUEST);
        return;
    }
    if (a < ACT_MENU_PROMPT || !guest) return;
    if (s.record_index == NO_USER_INDEX && new_user_state() == NEWUSER_GUEST_ADD) {
        validate_caller(0);
        s.user.flags &= static_cast<uint16_t>(~USERF_GUEST);
        if (register_session_user()) log_caller("added to the user record");
        return;
    }
    s.user.flags &= static_cast<uint16_t>(~USERF_GUEST);
    new_user();
}

int complete_user_data()
{
    USERREC& u = session().user;
    // Every question after this first one is skipped once the call has ended.
    if (u.screen_lines < 8) setting(SETTING_SCREEN_LINES);
    if (!call_ended() && !u.phone[0]) setting(SETTING_PHONE);
    if (!call_ended() && (!u.street[0] || !u.city[0] || !u.state[0] || !u.zip[0])) setting(SETTING_ADDRESS);
    if (!call_ended()) {
        // An age outside 3 to 150 is taken as no usable birthday.
        int age = caller_extras().calc_age(u.birthday);
        if (age < 3 || age > 150) setting(SETTING_BIRTHDAY);
    }
    // Empty dates are filled in even when the call has ended.
    uint32_t now = static_cast<uint32_t>(host_now());
    if (u.first_on == 0) u.first_on = now;
    if (u.last_on == 0) u.last_on = now;
    if (u.subscription_expiry == 0) u.subscription_expiry = SUBSCRIPTION_NONE;
    return call_ended() ? 1 : 0;
}
