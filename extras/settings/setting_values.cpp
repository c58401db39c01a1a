// The number adjuster and the yes/no setter behind most settings.
#include <cstdio>
#include <cstring>

#include "extras/settings/user_settings.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "store/records/runstate.h"

namespace {

enum class CHANGE { SET, ADD, SUBTRACT, NONE };

// What the value text asks for, and the amount.
CHANGE read_change(const char* value, uint16_t prompt, unsigned long* amount)
{
    *amount = 0;
    if (value[0] == 0) {
        print_input_prompt(prompt);
        // A blank or unreadable answer sets the field to 0; only a hang-up leaves it alone.
        if (input_scanf("%lu", amount) != 1) *amount = 0;
        return run_state().session.logged_off ? CHANGE::NONE : CHANGE::SET;
    }
    if (value[0] == '+' || value[0] == '-') {
        unsigned k = 0;
        // A step above 65535 is refused, not cut: "+70000" changes nothing.
        if (sscanf(value + 1, "%u", &k) != 1 || k > 0xFFFF) return CHANGE::NONE;
        *amount = k;
        return value[0] == '+' ? CHANGE::ADD : CHANGE::SUBTRACT;
    }
    // The first character must be a digit, so " 5" leaves the field alone, while "12abc" sets 12.
    if (value[0] < '0' || value[0] > '9') return CHANGE::NONE;
    return sscanf(value, "%lu", amount) == 1 ? CHANGE::SET : CHANGE::NONE;
}

// The mask gives the wrap for the field's width. Taking 5 from 3 yields 254 in an 8-bit field,
// which does not stop at zero, but 0 in a 16-bit one. Setting a 16-bit field to 70000 stores 4464.
uint32_t changed(uint32_t v, CHANGE c, unsigned long amount, uint32_t mask, bool stop_at_zero)
{
    uint32_t k = static_cast<uint32_t>(amount);
    switch (c) {
    case CHANGE::SET: return k & mask;
    case CHANGE::ADD: return (v + k) & mask;
    case CHANGE::SUBTRACT: return (stop_at_zero && k > v) ? 0 : (v - k) & mask;
    case CHANGE::NONE: break;
    }
    return v;
}

}  // namespace

void adjust_user_number(const char* value, int kind, void* field, uint16_t prompt)
{
    unsigned long amount = 0;
    CHANGE c = read_change(value ? value : "", prompt, &amount);
    if (c == CHANGE::NONE) return;
    if (kind == NUMBER_U8) {
        uint8_t v;
        // Copied with memcpy because the field arrives as an untyped address whose alignment is
        // not known.
        memcpy(&v, field, sizeof v);
        v = static_cast<uint8_t>(changed(v, c, amount, 0xFF, false));
        memcpy(field, &v, sizeof v);
    } else if (kind == NUMBER_U16) {
        uint16_t v;
        memcpy(&v, field, sizeof v);
        v = static_cast<uint16_t>(changed(v, c, amount, 0xFFFF, true));
        memcpy(field, &v, sizeof v);
    } else {
        uint32_t v;
        memcpy(&v, field, sizeof v);
        // A kind that is neither 8 nor 16 bits wide is handled as 32 bits. With NUMBER_U32_WRAP, 5
        // - 8 gives 4294967293.
        v = changed(v, c, amount, 0xFFFFFFFFu, kind == NUMBER_U32);
        memcpy(field, &v, sizeof v);
    }
}

int set_yes_no_setting(int current, const char* value, uint16_t prompt)
{
    // Only the first character counts, and a null value asks just as an empty one does.
    char how = value ? value[0] : 0;
    int now = current ? 1 : 0;
    switch (how) {
    case '0': return 0;
    case '1': return 1;
    case '2': return !now;
    case '4': print_choice_answer(prompt, 0); return 0;
    case '5': print_choice_answer(prompt, 1); return 1;
    case '6': print_choice_answer(prompt, static_cast<uint16_t>(!now)); return !now;
    default: break;
    }
    // The present setting goes in as 1 for on and 2 for off; the mask on the result likewise turns
    // a 2 into 0.
    int answer = prompt_yes_no(prompt, now ? 1 : 2);
    // The call ended while asking: the setting stays as it was.
    if (answer < 0) return now;
    return answer & 1;
}
