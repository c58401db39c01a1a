// Types 0 (alias), 30 (real name) and 1 (password).
#include <cctype>
#include <cstring>

#include "extras/settings/settings_internal.h"
#include "extras/settings/user_settings.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/host/host_clock.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/users/user_input.h"
#include "session/users/users.h"
#include "store/records/runstate.h"
#include "store/users/user_password.h"

namespace {

// The longest name a caller can type. It must stay below USER_NAME_SIZE, since the answer buffers
// of that size also take the terminator.
constexpr int16_t NAME_INPUT = 35;

bool is_guest(const USERREC& u) { return (u.flags & USERF_GUEST) != 0; }

// 1 when name (not the record's own, case ignored) names another user by key.
bool taken_by_other(const char* name, const char* own, int key)
{
    // The record's own name passes first, so a user can change just its case without being
    // reported as a duplicate of themselves.
    if (same_user_name(name, own)) return false;
    char probe[USER_NAME_SIZE];
    set_text_field(probe, name);
    return match_user_name(probe, key) != 0;
}

void update_key(const SETTINGTARGET& t, const char* name, int key)
{
    // A record without an index has no entry to update, and the guest record's keys are left
    // alone.
    if (t.index >= 0 && !is_guest(*t.rec)) update_user_index(t.index, name, key);
}

bool has_blank(const char* text) { return strchr(text, ' ') != nullptr; }

// 'jOHN SMITH jr' -> 'John Smith jr'.
void capitalise(char* name)
{
    for (char* p = name; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    auto upper = [](char& c) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    };
    upper(name[0]);
    char* blank = strchr(name, ' ');
    if (blank) upper(blank[1]);
}

void read_real_name(SETTINGTARGET& t, char* answer)
{
    print_input_prompt(PROMPT_ENTER_REAL_NAME);
    input_clean_line(answer, NAME_INPUT);
    const CONFIG& c = run_state().config;
    // With aliases allowed, the value text is a shortcut: an answer equal to it is replaced by the
    // record's alias. The answer buffer must therefore hold USER_NAME_SIZE bytes, not just the
    // typed length.
    if ((c.flags & CFGF_ALLOW_ALIASES) && t.has_value && t.rec->alias[0] && same_user_name(answer, t.value))
        get_text_field(answer, USER_NAME_SIZE, t.rec->alias);
    trim_blanks(answer);
}

void upper_case(char* text)
{
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

}  // namespace

void input_clean_line(char* buffer, int16_t max)
{
    input_line(buffer, max);
    if (!is_clean_text(buffer)) buffer[0] = 0;
}

void set_alias(SETTINGTARGET& t)
{
    char answer[USER_NAME_SIZE];
    char own[USER_NAME_SIZE];
    do {
        if (t.has_value) {
            // Checked before strcpy, as the value can be of any length. A value that does not fit
            // or is not clean text leaves the alias as it was.
            if (strlen(t.value) >= sizeof answer || !is_clean_text(t.value)) return;
            strcpy(answer, t.value);
        } else {
            print_setting_prompt(PROMPT_ENTER_ALIAS);
            input_clean_line(answer, NAME_INPUT);
        }
        if (setting_call_ended()) return;
        trim_blanks(answer);
        if (answer[0] == 0) {
            if (t.has_value) return;
            // In a do-while, continue goes on to the loop's test: a blank answer asks again only
            // while the record has no alias, and otherwise the old alias stays.
            continue;
        }
        get_text_field(own, sizeof own, t.rec->alias);
        if (taken_by_other(answer, own, USERKEY_ALIAS)) {
            print_prompt(PROMPT_DUPLICATE_ALIAS);
            pause_prompt(0);
            // A value from the spec is the same in each round, so another try with an empty alias
            // would loop forever.
            if (t.has_value) return;
            continue;
        }
        update_key(t, answer, USERKEY_ALIAS);
        set_text_field(t.rec->alias, answer);
    } while (t.rec->alias[0] == 0 && !setting_call_ended());
}

void set_real_name(SETTINGTARGET& t)
{
    char answer[USER_NAME_SIZE];
    char own[USER_NAME_SIZE];
    do {
        read_real_name(t, answer);
        if (setting_call_ended()) return;
        get_text_field(own, sizeof own, t.rec->real_name);
        if (answer[0] && taken_by_other(answer, own, USERKEY_REAL_NAME)) {
            print_prompt(PROMPT_DUPLICATE_REALNAME);
            // An emptied field holds no blank, so the loop asks again even when the record came in
            // with a complete name.
            t.rec->real_name[0] = 0;
            continue;
        }
        set_text_field(t.rec->real_name, answer);
        // A real name counts as complete once it holds a blank: 'Smith' is stored, answered with
        // this prompt and asked for again.
        if (!has_blank(answer)) print_prompt(PROMPT_MUST_ENTER_REAL);
    } while (!has_blank(t.rec->real_name) && !setting_call_ended());
    if (!has_blank(t.rec->real_name)) return;
    get_text_field(answer, sizeof answer, t.rec->real_name);
    capitalise(answer);
    set_text_field(t.rec->real_name, answer);
    // Without aliases both names are kept equal, so the alias key and field follow the real name.
    if (!(run_state().config.flags & CFGF_ALLOW_ALIASES)) {
        update_key(t, answer, USERKEY_ALIAS);
        set_text_field(t.rec->alias, answer);
    }
    update_key(t, answer, USERKEY_REAL_NAME);
}

void set_password(SETTINGTARGET& t)
{
    char first[PASSWORD_MAX + 1];
    char again[PASSWORD_MAX + 1];
    set_user_password(t.rec, "");
    while (!setting_call_ended()) {
        print_setting_prompt(PROMPT_ENTER_PASSWORD);
        input_password(first, PASSWORD_MAX);
        // Both entries are raised to capitals before the comparison, so 'Secret' and 'sECRET'
        // agree and set_user_password gets 'SECRET'.
        upper_case(first);
        if (setting_call_ended() || first[0] == 0) continue;
        print_input_prompt(PROMPT_VERIFY_PASSWORD);
        input_password(again, PASSWORD_MAX);
        upper_case(again);
        bool same = strcmp(first, again) == 0;
        memset(again, 0, sizeof again);
        // A non-zero result from set_user_password is treated like a mismatch and starts the round
        // over.
        if (same && set_user_password(t.rec, first) == 0) {
            memset(first, 0, sizeof first);
            break;
        }
        memset(first, 0, sizeof first);
        if (!setting_call_ended()) print_prompt(PROMPT_INVALID_VERIFICATION);
    }
    t.rec->last_pw_change = static_cast<uint32_t>(host_now());
}
