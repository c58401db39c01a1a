// Types 2 (phone), 3 (address), 4 (birth date) and 15 (lines per screen).
#include <cstdio>
#include <cstring>

#include "extras/dates/dates.h"
#include "extras/settings/settings_internal.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/prompt_output.h"
#include "session/startup/console_panels.h"
#include "session/users/user_input.h"
#include "store/records/runstate.h"

namespace {

constexpr unsigned MIN_SCREEN_LINES = 8;
// The largest value the one-byte screen_lines field can hold.
constexpr unsigned MAX_SCREEN_LINES = 255;

// Asks until the field is not empty or the call ends.
template <size_t N>
void ask_field(char (&field)[N], uint16_t prompt, int16_t max, bool cut_at_comma)
{
    char answer[64];
    while (field[0] == 0 && !setting_call_ended()) {
        print_input_prompt(prompt);
        input_clean_line(answer, max);
        if (cut_at_comma) {
            // "Springfield, IL" is kept as "Springfield"; an answer starting with a comma becomes
            // empty and is asked for again.
            char* comma = strchr(answer, ',');
            if (comma) *comma = 0;
        }
        set_text_field(field, answer);
    }
}

}  // namespace

void set_phone(SETTINGTARGET& t)
{
    print_input_prompt(PROMPT_ENTER_PHONENO);
    char digits[sizeof t.rec->phone];
    input_phone(digits, 0);
    // If the call ends during input, the old number stays.
    if (!setting_call_ended()) set_text_field(t.rec->phone, digits);
}

void set_address(SETTINGTARGET& t)
{
    print_setting_prompt(PROMPT_ADDRESS);
    USERREC& u = *t.rec;
    // ask_field returns at once for a field that has text, so all four are emptied first to make
    // it ask.
    u.street[0] = u.city[0] = u.state[0] = u.zip[0] = 0;
    ask_field(u.street, PROMPT_STREET, sizeof u.street - 1, false);
    ask_field(u.city, PROMPT_CITY, sizeof u.city - 1, true);
    ask_field(u.state, PROMPT_STATE, sizeof u.state - 1, false);
    ask_field(u.zip, PROMPT_ZIP, sizeof u.zip - 1, false);
}

void set_birthday(SETTINGTARGET& t)
{
    print_input_prompt(PROMPT_ENTER_BIRTHDATE);
    char digits[sizeof t.rec->birthday];
    input_birth_date(digits, 0);
    // An empty answer leaves the stored date as it was.
    if (!setting_call_ended() && digits[0]) set_text_field(t.rec->birthday, digits);
}

void set_screen_lines(SETTINGTARGET& t)
{
    USERREC& u = *t.rec;
    do {
        print_input_prompt(PROMPT_ENTER_LPS);
        unsigned lines = u.screen_lines;
        // An answer that is not a number keeps the present value, which is accepted if it is at
        // least 8.
        if (input_scanf("%u", &lines) != 1) lines = u.screen_lines;
        if (setting_call_ended()) return;
        // Limiting before the cast matters: 300 is stored as 255, where the cast alone would give
        // 44. An entry of 5 is stored but fails the loop's test and is asked for again.
        u.screen_lines = static_cast<uint8_t>(lines > MAX_SCREEN_LINES ? MAX_SCREEN_LINES : lines);
    } while (u.screen_lines < MIN_SCREEN_LINES && !setting_call_ended());
    SESSION& s = run_state().session;
    // Only the session's own record may resize the screen, and not in local mode; editing another
    // user leaves it alone.
    if (t.current && !(s.mode & MODE_LOCAL)) set_screen_rows(u.screen_lines);
}

void set_last_call_date(SETTINGTARGET& t)
{
    print_input_prompt(PROMPT_ENTER_DATE);
    input_date(&t.rec->last_on);
}
