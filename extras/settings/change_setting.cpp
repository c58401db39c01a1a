/*
 * Applies a numbered setting to one user record or to every record that meets a condition. The
 * spec is split at its first backslash into a target and a value; the target picks the record, the
 * number picks the function that edits it in memory, and the result is then saved. The current
 * user's edit goes into the session's own record, another user's into a copy read from the user
 * file. last_name outlives a call, so a later target can reuse it.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "extras/settings/settings_internal.h"
#include "extras/settings/user_settings.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/terminal/terminal.h"
#include "session/logon/logon.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/file_base.h"
#include "session/providers/node_queues.h"
#include "session/sacs/sacs.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

constexpr uint16_t SETTING_ALIAS = 0;
constexpr uint16_t SETTING_PASSWORD = 1;
constexpr uint16_t SETTING_PHONE = 2;
constexpr uint16_t SETTING_ADDRESS = 3;
constexpr uint16_t SETTING_BIRTHDAY = 4;
constexpr uint16_t SETTING_LAST_CALL = 5;
constexpr uint16_t SETTING_SCREEN_LINES = 15;
constexpr uint16_t SETTING_REAL_NAME = 30;
constexpr uint16_t SETTING_TERMINAL = 22;
constexpr uint16_t SETTING_PROTOCOL = 49;
constexpr int16_t NAME_INPUT = 36;
constexpr int16_t SACS_INPUT = 79;
constexpr size_t SPEC_VALUE_MAX = 80;

// The target name found last; a target of another form looks it up again.
char last_name[USER_NAME_SIZE];

// The key of the caller's choice, 0 (ask each time) when none was chosen.
void set_default_protocol(SETTINGTARGET& t) { t.rec->protocol = static_cast<uint8_t>(file_base().ask_protocol_key()); }

// The cases here win over the store's functions, and those win over the table. Null means that
// nothing handles the number, and run_setting then does nothing.
SETTINGFN setting_function(uint16_t setting)
{
    switch (setting) {
    case SETTING_ALIAS: return set_alias;
    case SETTING_PASSWORD: return set_password;
    case SETTING_PHONE: return set_phone;
    case SETTING_ADDRESS: return set_address;
    case SETTING_BIRTHDAY: return set_birthday;
    case SETTING_LAST_CALL: return set_last_call_date;
    case SETTING_SCREEN_LINES: return set_screen_lines;
    case SETTING_REAL_NAME: return set_real_name;
    case SETTING_PROTOCOL: return set_default_protocol;
    default:
        if (SETTINGFN fn = store_setting_function(setting)) return fn;
        return is_table_setting(setting) ? set_table_setting : nullptr;
    }
}

// The "?" target: the caller names the user; false for an unknown name.
bool ask_target_name()
{
    char name[USER_NAME_SIZE];
    print_prompt(PROMPT_ENTER_NAME_NUM);
    input_clean_line(name, NAME_INPUT);
    trim_blanks(name);
    // last_name changes only on a match, so an unknown name leaves the earlier target in place.
    if (name[0] && match_user_name(name, USERKEY_BOTH)) {
        set_text_field(last_name, name);
        return true;
    }
    if (!setting_call_ended()) print_prompt(PROMPT_ENTER_NAME_NUM);
    return false;
}

bool is_guest(const USERREC& u) { return (u.flags & USERF_GUEST) != 0; }

// Fills t for the target text; false when there is no such user.
bool find_target(const char* target, SETTINGTARGET& t, USERREC& copy)
{
    SESSION& s = run_state().session;
    if (target[0] == 0) {
        t.rec = &s.user;
        // An index of -1 marks a session without a user record: write_back then saves nothing and
        // keep_names leaves the index alone.
        t.index = s.record_index == NO_USER_INDEX ? -1 : s.record_index;
        t.current = true;
        return true;
    }
    if (target[0] == '=') {
        set_text_field(last_name, target + 1);
    } else if (target[0] == 'V') {
        if (s.var_user[0] == 0) return false;
        get_text_field(last_name, sizeof last_name, s.var_user);
    } else if (target[0] == '?') {
        if (!ask_target_name()) return false;
    }
    // Any other target text arrives here with last_name untouched and so means the user named
    // last; before any name was set there is none.
    if (last_name[0] == 0) return false;
    long index = find_user_by_name(last_name, &copy, USERKEY_BOTH);
    if (index < 0 || (copy.flags & USERF_DELETED)) return false;
    // A name can turn out to be the current user's own. The session record must then be edited
    // instead of the copy, or the running session would go on with the old values.
    if (s.record_index != NO_USER_INDEX && index == s.record_index) {
        t.rec = &s.user;
        t.current = true;
    } else {
        t.rec = &copy;
        t.current = false;
    }
    t.index = index;
    return true;
}

// Either name is enough for a match; an empty one is not tested.
bool trashcanned(const USERREC& u)
{
    char name[USER_NAME_SIZE];
    get_text_field(name, sizeof name, u.alias);
    if (name[0] && is_trashcan_name(name)) return true;
    get_text_field(name, sizeof name, u.real_name);
    return name[0] && is_trashcan_name(name);
}

// A refused name is never kept: the record and its index entry go back to
// the names they had, so the two cannot disagree once the call ends.
void keep_names(const SETTINGTARGET& t, const USERREC& before)
{
    memcpy(t.rec->alias, before.alias, sizeof t.rec->alias);
    memcpy(t.rec->real_name, before.real_name, sizeof t.rec->real_name);
    if (t.index < 0 || (before.flags & USERF_GUEST)) return;
    char name[USER_NAME_SIZE];
    get_text_field(name, sizeof name, before.alias);
    update_user_index(t.index, name, USERKEY_ALIAS);
    get_text_field(name, sizeof name, before.real_name);
    update_user_index(t.index, name, USERKEY_REAL_NAME);
}

void end_trashcanned_call(const USERREC& u)
{
    char alias[USER_NAME_SIZE];
    get_text_field(alias, sizeof alias, u.alias);
    print_prompt(PROMPT_TRASHCANNED_USER);
    log_caller("%s is in TRASHCAN.TXT", alias);
    logoff("");
}

void write_other_user(long index, const USERREC& u)
{
    RECFILE uf;
    if (open_user_file(&uf, "r+b") != REC_OK) return;
    // errno can be 0 after a failed record write, so EIO stands in to keep the log entry from
    // showing no error.
    if (recfile_write(&uf, index, &u) != REC_OK) log_file_error(uf.path, errno ? errno : EIO);
    close_user_file(&uf);
    if (run_state().node_number != 0) {
        uint16_t data = static_cast<uint16_t>(index);
        node_queues().send_message(NODE_ALL_OTHERS, NODEMSG_USER_SAVED, &data, sizeof data);
    }
}

void write_back(const SETTINGTARGET& t)
{
    // Changes to a guest or to a session without a record stay in memory only.
    if (t.index < 0 || is_guest(*t.rec)) return;
    if (t.current)
        save_user(0);
    else
        write_other_user(t.index, *t.rec);
}

// Declared early because run_for_every_user and run_setting call each other.
int16_t run_setting(const char* spec, uint16_t setting);

// The "A" target: the setting for every user the condition holds for. The
// file is closed while each one is changed, and reading goes on behind it.
void run_for_every_user(const char* condition, const char* value, uint16_t setting)
{
    char sacs[SACS_INPUT + 1];
    if (condition[0] == 0) {
        print_prompt(PROMPT_MOD_LEVEL);
        input_line(sacs, SACS_INPUT);
        if (setting_call_ended()) return;
    } else {
        set_text_field(sacs, condition);
    }
    // The number of records is not asked for: the first index that cannot be read ends the loop,
    // as does the end of the call.
    for (long index = 0; !setting_call_ended(); ++index) {
        RECFILE uf;
        if (open_user_file(&uf, "rb") != REC_OK) return;
        USERREC u{};
        bool more = recfile_read(&uf, index, &u) == REC_OK;
        close_user_file(&uf);
        if (!more) return;
        if ((u.flags & USERF_DELETED) || !sacs_test_user(sacs, &u, 0)) continue;
        char alias[USER_NAME_SIZE];
        get_text_field(alias, sizeof alias, u.alias);
        char spec[USER_NAME_SIZE + SPEC_VALUE_MAX + 3];
        // The "=" form names the user outright, so alias JOHN and value 50 give "=JOHN\50", which
        // run_setting splits again.
        snprintf(spec, sizeof spec, "=%s\\%s", alias, value);
        run_setting(spec, setting);
    }
}

int16_t run_setting(const char* spec, uint16_t setting)
{
    if (setting_call_ended()) return 0;
    // A setting handled here is finished before the spec is even looked at.
    if (run_call_setting(setting)) return 0;
    SETTINGFN fn = setting_function(setting);
    if (fn == nullptr) return 0;
    char target[USER_NAME_SIZE + 1];
    const char* slash = strchr(spec, '\\');
    // For "=JOHN\50" len is 5, the target is "=JOHN" and the value "50". Without a backslash the
    // whole text is the target and has_value stays false.
    size_t len = slash ? static_cast<size_t>(slash - spec) : strlen(spec);
    // The extra byte in target leaves room for the leading mark; longer text is refused, not cut,
    // so it cannot hit another user.
    if (len >= sizeof target) return 0;
    memcpy(target, spec, len);
    target[len] = 0;
    SETTINGTARGET t{};
    t.has_value = slash != nullptr;
    t.value = slash ? slash + 1 : "";
    t.type = setting;
    if (target[0] == 'A') {
        run_for_every_user(target + 1, t.value, setting);
        return 0;
    }
    USERREC copy{};
    if (!find_target(target, t, copy)) return 0;
    bool names = setting == SETTING_ALIAS || setting == SETTING_REAL_NAME;
    // Where aliases are not allowed, a change of alias becomes a change of real name, and a
    // present alias is first copied over the real name.
    if (setting == SETTING_ALIAS && !(run_state().config.flags & CFGF_ALLOW_ALIASES)) {
        if (t.rec->alias[0]) memcpy(t.rec->real_name, t.rec->alias, sizeof t.rec->real_name);
        fn = set_real_name;
    }
    // Taken before fn edits the record, because keep_names needs the earlier names.
    USERREC before = *t.rec;
    fn(t);
    // Tested ahead of write_back, so that a refused name is not saved with the record by this
    // call.
    if (names && trashcanned(*t.rec)) {
        keep_names(t, before);
        end_trashcanned_call(*t.rec);
        return 0;
    }
    write_back(t);
    // Another user's record has no bearing on this session, so its limits are read again only
    // after a change to its own.
    if (t.current) read_limits();
    return 0;
}

}  // namespace

bool setting_call_ended() { return run_state().session.logged_off != 0; }

// The prompt's one data entry is null while a new user registers and an empty string otherwise,
// which lets the two cases be told apart.
int print_setting_prompt(uint16_t n)
{
    int16_t a = run_state().runopts.activity;
    const char* bare[1] = {nullptr};
    const char* marked[1] = {""};
    bool registering = a == ACT_NEW_USER_MENU || a == ACT_NEW_USER;
    return print_prompt_data(n, 1, registering ? bare : marked);
}

// SETTING_TERMINAL is named here because setting_function has no case of its own for it.
int setting_is_built(uint16_t setting)
{
    return setting == SETTING_TERMINAL || is_store_call_setting(setting) || setting_function(setting) != nullptr ? 1
                                                                                                                 : 0;
}

// A null spec counts as an empty one: the current user, without a value.
int16_t change_user_setting(const char* spec, uint16_t setting) { return run_setting(spec ? spec : "", setting); }
