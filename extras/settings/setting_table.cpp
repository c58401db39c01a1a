// Counters, security levels, yes/no flags, access flags, the editor, the
// comment and the time bank.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "extras/settings/settings_internal.h"
#include "extras/settings/user_settings.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/screen/window.h"
#include "platform/terminal/terminal.h"
#include "session/paths/session_util.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/users/user_input.h"
#include "store/records/runstate.h"

namespace {

// One row ties a setting type to a USERREC field by byte offset. The kind must match the field's
// width: adjust_user_number writes 1, 2 or 4 bytes there, and too wide a kind would overwrite what
// follows.
struct NUMBERSETTING {
    uint16_t type;
    size_t offset;
    int kind;
    uint16_t prompt;
};

// find_number takes the first match, so a type belongs here once. Example: type 10 with "+10" on
// an online_sl of 250 gives 260 & 0xFF = 4, because the 8-bit kind wraps.
constexpr NUMBERSETTING NUMBERS[] = {
    {6, offsetof(USERREC, uploads), NUMBER_U16, PROMPT_ENTER_NUMULS},
    {7, offsetof(USERREC, downloads), NUMBER_U16, PROMPT_ENTER_NUMDLS},
    {8, offsetof(USERREC, posts), NUMBER_U32, PROMPT_ENTER_NUMPOSTS},
    {10, offsetof(USERREC, online_sl), NUMBER_U8, PROMPT_ENTER_ONLINE_SL},
    {11, offsetof(USERREC, money), NUMBER_U32, PROMPT_ENTER_PLAY_MONEY},
    // The low half of the 32-bit call count (a little-endian record).
    {14, offsetof(USERREC, calls), NUMBER_U16, PROMPT_ENTER_NUMCALLS},
    {18, offsetof(USERREC, net_credit), NUMBER_U32, PROMPT_ENTER_NET_CREDIT},
    {31, offsetof(USERREC, time_bank), NUMBER_U32, PROMPT_SET_TIME_BANK},
    {38, offsetof(USERREC, kb_today), NUMBER_U32_WRAP, PROMPT_ENTER_TODAYK},
    {39, offsetof(USERREC, kb_up), NUMBER_U32, PROMPT_ENTER_UPK},
    {40, offsetof(USERREC, kb_down), NUMBER_U32, PROMPT_ENTER_DOWNK},
    {43, offsetof(USERREC, actual_sl), NUMBER_U8, PROMPT_NEW_SL},
};

// The flag is a mask within the record's 16-bit flags word; set_table_setting changes that bit and
// keeps the others.
struct FLAGSETTING {
    uint16_t type;
    uint16_t flag;
    uint16_t prompt;
};

constexpr FLAGSETTING FLAGS[] = {
    {20, USERF_FEMALE, PROMPT_SEX_PROMPT},  {21, USERF_PAUSE, PROMPT_SCREEN_PAUSE},
    {23, USERF_ONE_KEY, PROMPT_INPUT_TYPE}, {24, USERF_ALERT, PROMPT_ALERT},
    {25, USERF_EXPERT, PROMPT_EXPERT_MODE}, {50, USERF_FULL_VIEWER, PROMPT_USE_FULL_VIEWER},
};

constexpr uint16_t SETTING_CLEAR_TIME = 12;
constexpr uint16_t SETTING_BANK_ADD = 16;
constexpr uint16_t SETTING_BANK_TAKE = 17;
constexpr uint16_t SETTING_TERMINAL = 22;
constexpr uint16_t SETTING_EDITOR = 27;
constexpr uint16_t SETTING_FLAG_SET = 41;
constexpr uint16_t SETTING_FLAG_CLEAR = 42;
constexpr uint16_t SETTING_COMMENT = 45;

// Access flags are numbered from 1 to 576 and take 576 / 8 = 72 bytes. The two values after that
// range mean all flags and no flag.
constexpr uint16_t FLAG_COUNT = 576;
constexpr uint16_t FLAG_ALL = 577;
constexpr uint16_t FLAG_NONE = 578;
constexpr size_t COMMENT_MAX = 71;

const NUMBERSETTING* find_number(uint16_t type)
{
    for (const NUMBERSETTING& n : NUMBERS)
        if (n.type == type) return &n;
    return nullptr;
}

const FLAGSETTING* find_flag(uint16_t type)
{
    for (const FLAGSETTING& f : FLAGS)
        if (f.type == type) return &f;
    return nullptr;
}

void set_access_flag(SETTINGTARGET& t, bool on)
{
    // Starting at 578 means that a hang-up at the question, or unreadable text such as "x",
    // touches no flag.
    uint16_t f = FLAG_NONE;
    adjust_user_number(t.value, NUMBER_U16, &f, on ? PROMPT_SET_GENERAL : PROMPT_CLR_GENERAL);
    uint8_t* bytes = t.rec->access_flags;
    if (f == FLAG_ALL) {
        memset(bytes, on ? 0xFF : 0x00, FLAG_COUNT / 8);
    } else if (f >= 1 && f <= FLAG_COUNT) {
        // Flag 10 lies in byte (10 - 1) / 8 = 1 at bit 9 % 8 = 1, so its mask is 0x02. The number
        // 0 and numbers above 577 change nothing.
        uint8_t bit = static_cast<uint8_t>(1u << ((f - 1) % 8));
        if (on)
            bytes[(f - 1) / 8] |= bit;
        else
            bytes[(f - 1) / 8] &= static_cast<uint8_t>(~bit);
    }
}

void set_editor(SETTINGTARGET& t)
{
    char how = t.value[0];
    // These digits settle the value without a question. Other text must not reach
    // set_yes_no_setting, which cuts an answer to 0 or 1; asked for here, an answer of 2 is stored
    // as 2.
    if (how == '0' || how == '1' || how == '2' || how == '4' || how == '5' || how == '6') {
        t.rec->editor = static_cast<uint8_t>(set_yes_no_setting(t.rec->editor, t.value, PROMPT_EDITOR_CHOICE));
        return;
    }
    int answer = prompt_yes_no(PROMPT_EDITOR_CHOICE, t.rec->editor ? 1 : 2);
    if (answer >= 0) t.rec->editor = static_cast<uint8_t>(answer);
}

void set_comment(SETTINGTARGET& t)
{
    char text[COMMENT_MAX + 1];
    // A value of more than 71 characters is not cut but passed over, and the caller is asked
    // instead. One that is not clean text leaves the comment as it was.
    if (t.value[0] && strlen(t.value) <= COMMENT_MAX) {
        if (!is_clean_text(t.value)) return;
        set_text_field(t.rec->comment, t.value);
        return;
    }
    print_prompt(PROMPT_ENTER_COMMENT);
    input_clean_line(text, static_cast<int16_t>(COMMENT_MAX));
    // A blank line clears the comment, and so does one with control bytes, which input_clean_line
    // empties. A hang-up keeps the old text.
    if (!setting_call_ended()) set_text_field(t.rec->comment, text);
}

// The blank argument is the result when no number can be read, so each caller decides what an
// empty answer means.
unsigned long ask_minutes(uint16_t prompt, unsigned long blank)
{
    print_input_prompt(prompt);
    unsigned long m = blank;
    if (input_scanf("%lu", &m) != 1) m = blank;
    return m;
}

void add_to_bank(USERREC& u)
{
    unsigned long m = ask_minutes(PROMPT_ADD_TIME_BANK, 0);
    if (setting_call_ended()) return;
    unsigned long left = static_cast<unsigned long>(get_time_left() > 0 ? get_time_left() : 0) / 60;
    unsigned long max = run_state().config.max_time_bank;
    // The amount must stay below the whole minutes left, so a deposit cannot use up the call: with
    // 600 seconds left, 9 minutes can pass and 10 are refused.
    if (m >= left || u.time_bank + m > max) {
        print_prompt(PROMPT_INVALID_TIME_AMOUNT);
        return;
    }
    u.time_bank += static_cast<uint32_t>(m);
    // Banked minutes count as used today: 3 minutes add 180 seconds.
    u.time_today += static_cast<uint32_t>(60 * m);
}

void take_from_bank(USERREC& u)
{
    // A blank answer becomes one more than the configured maximum, which is refused unless the
    // bank is above that maximum: with a maximum of 60 and 40 banked, 61 > 40.
    unsigned long m = ask_minutes(PROMPT_SUBTRACT_TIME_BANK, run_state().config.max_time_bank + 1ul);
    if (setting_call_ended()) return;
    if (m > u.time_bank) {
        print_prompt(PROMPT_INVALID_TIME_AMOUNT);
        return;
    }
    u.time_bank -= static_cast<uint32_t>(m);
    // Time used today cannot go below none.
    uint32_t seconds = static_cast<uint32_t>(60 * m);
    // Compared before subtracting, as the field is unsigned: 10 minutes are 600 seconds, and with
    // 300 used today the result is 0 instead of a wrapped number.
    u.time_today = u.time_today > seconds ? u.time_today - seconds : 0;
}

void clear_time_today(USERREC& u)
{
    int answer = prompt_yes_no(PROMPT_CLEAR_TIME_USED, 2);
    if (answer > 0) u.time_today = 0;
}

void choose_terminal()
{
    int answer = prompt_yes_no(PROMPT_ANSI_ASCII, 4);
    if (answer < 0 || setting_call_ended()) return;
    SESSION& s = run_state().session;
    static constexpr uint16_t EMULATIONS[] = {MODE_EMU_ASCII, MODE_EMU_ANSI, MODE_EMU_AVATAR};
    // Answers above 2 fall back to ASCII, which also keeps the index inside the table.
    uint16_t emu = EMULATIONS[answer > 2 ? 0 : answer];
    set_session_emulation(s, emu);
    WINDOW* w = win_find(console_windows[0]);
    // The session's emulation is already set here; without a console window just the window flag
    // is skipped.
    if (!w) return;
    if (emu == MODE_EMU_AVATAR)
        w->flags |= WINF_EMULATE;
    else
        w->flags &= static_cast<uint16_t>(~WINF_EMULATE);
}

}  // namespace

// These types and the two tables are what set_table_setting has branches for, so both must change
// together.
bool is_table_setting(uint16_t type)
{
    switch (type) {
    case SETTING_CLEAR_TIME:
    case SETTING_BANK_ADD:
    case SETTING_BANK_TAKE:
    case SETTING_EDITOR:
    case SETTING_FLAG_SET:
    case SETTING_FLAG_CLEAR:
    case SETTING_COMMENT: return true;
    default: return find_number(type) != nullptr || find_flag(type) != nullptr;
    }
}

void set_table_setting(SETTINGTARGET& t)
{
    USERREC& u = *t.rec;
    if (const NUMBERSETTING* n = find_number(t.type)) {
        adjust_user_number(t.value, n->kind, reinterpret_cast<uint8_t*>(&u) + n->offset, n->prompt);
    } else if (const FLAGSETTING* f = find_flag(t.type)) {
        int on = set_yes_no_setting((u.flags & f->flag) != 0, t.value, f->prompt);
        u.flags = static_cast<uint16_t>(on ? (u.flags | f->flag) : (u.flags & ~f->flag));
    } else if (t.type == SETTING_CLEAR_TIME) {
        clear_time_today(u);
    } else if (t.type == SETTING_BANK_ADD) {
        add_to_bank(u);
    } else if (t.type == SETTING_BANK_TAKE) {
        take_from_bank(u);
    } else if (t.type == SETTING_EDITOR) {
        set_editor(t);
    } else if (t.type == SETTING_FLAG_SET || t.type == SETTING_FLAG_CLEAR) {
        set_access_flag(t, t.type == SETTING_FLAG_SET);
    } else if (t.type == SETTING_COMMENT) {
        set_comment(t);
    }
}

bool run_call_setting(uint16_t type)
{
    // The terminal choice changes the session and not a target record, which is why it is handled
    // here and not in is_table_setting.
    if (type != SETTING_TERMINAL) return run_store_call_setting(type);
    choose_terminal();
    return true;
}
