/*
 * Asks the caller questions whose keys and texts come from stored prompts, and turns the key
 * pressed into a value the program knows. The head line of a prompt holds its keys; the body is
 * split by '~' lines into sections, read in order through one PROMPTREADER. Yes/no prompts have a
 * question and an echo, choice prompts have help, question and echo. Because sections can only be
 * reached by reading past the earlier ones, the code remembers the position after the head and
 * seeks back there before a redraw, help or echo. Waiting loops end with -1 when the call ends.
 */
#include "session/prompts/prompt_input.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layouts/prompt_numbers.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "session/paths/session_util.h"
#include "session/prompts/display_codes.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/prompts/prompt_store.h"
#include "session/sacs/sacs.h"
#include "session/users/user_vars.h"

namespace {

// SECTION_TILDE means another section follows; SECTION_END means the prompt has no more.
enum SECTIONEND { SECTION_END, SECTION_TILDE };

constexpr uint8_t KEY_ENTER = '\r';
constexpr uint8_t KEY_BACKSPACE = '\b';
constexpr int MAX_CHOICE_DIGITS = 5;
constexpr int MAX_NUMBER_DIGITS = 11;
constexpr int MAX_NUMBER_KEYS = 9;
constexpr int MAX_VARIABLE = 60;
constexpr int MAX_CHOICES = 36;
constexpr int PROMPT_TEXT_MAX = 49;

bool call_ended() { return term_session().logged_off != 0; }

uint8_t upper(uint8_t c) { return static_cast<uint8_t>(std::toupper(c)); }

bool redisplay_pending() { return term_runopts().flags & OPTF_REDRAW_INPUT; }

void clear_redisplay() { term_runopts().flags &= static_cast<uint16_t>(~OPTF_REDRAW_INPUT); }

// Walks the lines of a section, handing each to print; stops at a '~'
// line (SECTION_TILDE) or at the end of the prompt.
template <typename PRINT>
SECTIONEND walk_section(PROMPTREADER& reader, PRINT print)
{
    // The separator line is consumed without being printed, so after SECTION_TILDE the reader
    // stands at the first line of the next section.
    char line[PROMPT_LINE_SIZE];
    while (get_prompt_line(line, PROMPT_LINE_SIZE, &reader)) {
        if (line[0] == ':') return SECTION_END;
        if (line[0] == '~') return SECTION_TILDE;
        print(line);
    }
    return SECTION_END;
}

SECTIONEND skip_section(PROMPTREADER& reader)
{
    return walk_section(reader, [](const char*) {});
}

SECTIONEND print_section_args(PROMPTREADER& reader, uint16_t count, const char* const* args)
{
    return walk_section(reader, [&](const char* line) { print_prompt_line_data(line, count, args); });
}

// Yes/no section A: "/ID" + digit lines only in that mode.
SECTIONEND print_question(PROMPTREADER& reader, uint16_t mode, const char* text)
{
    return walk_section(reader, [&](const char* line) {
        if (std::strncmp(line, "/ID", 3) == 0 && std::isdigit(static_cast<unsigned char>(line[3]))) {
            // Leaves out a line meant for another mode. In mode 1 "/ID1Really?" prints as
            // "Really?", while a "/ID2" line is dropped.
            if (line[3] - '0' != mode) return;
            line += 4;
        }
        print_prompt_line_text(line, text);
    });
}

// Choice section A: "/I" + number lines only while that choice is offered.
SECTIONEND print_help(PROMPTREADER& reader, uint16_t count, const char* letters, uint16_t number)
{
    char num[12];
    std::snprintf(num, sizeof num, "%u", number);
    return walk_section(reader, [&](const char* line) {
        if (line[0] == '/' && line[1] == 'I' && std::isdigit(static_cast<unsigned char>(line[2]))) {
            int32_t k = 0;
            const char* rest = parse_decimal(line + 2, &k);
            // The number counts from 1, and the range is checked before letters is indexed. A zero
            // entry in letters marks a choice not offered now, so its help line is hidden.
            if (k < 1 || k > count || !letters[k - 1]) return;
            line = rest;
        }
        print_prompt_line_text(line, num);
    });
}

// The mode sets what Enter means: the first key in 1 and 3, the second in 2 and 4, the third in 5.
int default_key(uint16_t mode, const uint8_t* keys)
{
    switch (mode) {
    case 1:
    case 3: return keys[0];
    case 2:
    case 4: return keys[1];
    case 5: return keys[2];
    default: return 0;
    }
}

int read_yes_no_key(PROMPTREADER& reader, const char* after_head, uint16_t mode, const char* text, const uint8_t* keys)
{
    // Modes above 2 accept a third key, if the prompt has one.
    bool three = mode > 2;
    for (;;) {
        uint8_t c = upper(get_char());
        if (call_ended()) return -1;
        if (c && (c == keys[0] || c == keys[1] || (three && keys[2] && c == keys[2]))) return c;
        // In mode 0 Enter has no meaning and the wait goes on.
        if (c == KEY_ENTER && mode != 0) return default_key(mode, keys);
        // Something else has written over the question, so it is printed again from the start of
        // the body.
        if (redisplay_pending()) {
            clear_redisplay();
            prompt_seek(&reader, after_head, 0);
            print_question(reader, mode, text);
        }
    }
}

void echo_yes_no(PROMPTREADER& reader, uint16_t mode, int answer, const uint8_t* keys)
{
    // The echo section gets its variant through this argument: "0", "1" or "2" with three answers,
    // else an empty string for yes and null for no.
    const char* arg = nullptr;
    if (mode > 2)
        arg = answer == keys[0] ? "0" : answer == keys[1] ? "1" : "2";
    else if (answer == keys[0])
        arg = "";
    set_color(COLOR_YESNO);
    print_section_args(reader, 1, &arg);
    set_color(COLOR_REGULAR);
    // The caller has just read the screen, so line counting starts afresh.
    reset_paging();
}

// State of one choice prompt. keys and letters run in parallel: the caller presses a key from
// keys, the program gets the letter at the same position. With keys "JN" and letters "YN", J
// returns 'Y', so a prompt can be translated without changing the program.
struct CHOICE {
    PROMPTREADER reader;
    // Start of the body, where the help section begins.
    const char* after_head;
    char keys[PROMPT_LINE_SIZE];
    uint16_t count;
    // Borrowed from the caller, so it must stay valid while the prompt runs.
    const char* letters;
    // Counts from 1; 0 means that there is no default.
    uint16_t deflt;
    uint16_t number;
    // Null when typed numbers are not accepted.
    uint16_t* out;
};

// Section B of a choice prompt, from the start of the body.
void print_choice_question(CHOICE& c)
{
    // The question is the second section, so the help before it is read and thrown away.
    prompt_seek(&c.reader, c.after_head, 0);
    if (skip_section(c.reader) == SECTION_TILDE)
        walk_section(c.reader, [](const char* l) { print_prompt_line_data(l, 0, nullptr); });
}

void print_choice_help(CHOICE& c)
{
    prompt_seek(&c.reader, c.after_head, 0);
    out_printf("%c\n", '?');
    // The reader now stands at the question, which is repeated under the help without another
    // seek.
    if (print_help(c.reader, c.count, c.letters, c.number) == SECTION_TILDE)
        walk_section(c.reader, [](const char* l) { print_prompt_line_data(l, 0, nullptr); });
}

bool help_is_empty(CHOICE& c)
{
    prompt_seek(&c.reader, c.after_head, 0);
    char line[PROMPT_LINE_SIZE];
    const char* first = get_prompt_line(line, PROMPT_LINE_SIZE, &c.reader);
    // A '~' as the very first line means that the help section has no text.
    return first && line[0] == '~';
}

bool any_digit_key(const char* keys)
{
    for (const char* k = keys; *k; ++k)
        if (std::isdigit(static_cast<unsigned char>(*k))) return true;
    return false;
}

void echo_choice(CHOICE& c, int position, uint8_t key)
{
    // Paging is reset before the echo as well, so that a nearly full page does not pause in the
    // middle of the answer.
    reset_paging();
    prompt_seek(&c.reader, c.after_head, 0);
    // The echo is the third section; the second skip runs only if the first found a '~'.
    bool has_c = skip_section(c.reader) == SECTION_TILDE && skip_section(c.reader) == SECTION_TILDE;
    if (has_c) {
        char num[12];
        // The position counts from 0 here, so the first choice is passed as "0".
        std::snprintf(num, sizeof num, "%d", position);
        const char* arg = num;
        print_section_args(c.reader, 1, &arg);
    } else {
        out_printf("%c%c%c", key, FS_CODE, 'n');
    }
    reset_paging();
}

// Digits typed in place of a key. Returns CHOICE_NUMBER_TYPED, or 0 when
// the key was not taken here.
int number_key(CHOICE& c, uint8_t key, char* digits, int& typed)
{
    // A return of 1 means that the key was used up here and the main loop should read the next
    // one.
    if (std::isdigit(key) && typed < MAX_CHOICE_DIGITS) {
        out_printf("%c", key);
        digits[typed++] = static_cast<char>(key);
        digits[typed] = '\0';
        return 1;
    }
    if (key == KEY_BACKSPACE && typed > 0) {
        out_printf("\b \b");
        digits[--typed] = '\0';
        return 1;
    }
    if (key == KEY_ENTER && typed > 0) {
        unsigned value = 0;
        // Five digits can exceed 16 bits; the cast keeps the low part, so 70000 is stored as 4464.
        std::sscanf(digits, "%u", &value);
        *c.out = static_cast<uint16_t>(value);
        reset_paging();
        return CHOICE_NUMBER_TYPED;
    }
    // Once a number is begun, other keys are swallowed until it is entered or erased. A pending
    // redraw waits as well.
    return typed > 0 ? 1 : 0;
}

int run_choice_prompt(CHOICE& c)
{
    // Flags left by an earlier listing must not suppress the question, pause in it or show its
    // codes as text.
    out_state.flags &= static_cast<uint16_t>(~(OUTF_ABORTED | OUTF_MORE_PROMPT | OUTF_CODES_AS_TEXT));
    // A prompt with an empty head line uses the program's letters as its keys.
    if (!c.keys[0]) std::snprintf(c.keys, sizeof c.keys, "%.*s", static_cast<int>(c.count), c.letters);
    for (char* k = c.keys; *k; ++k) *k = static_cast<char>(upper(static_cast<uint8_t>(*k)));
    uint16_t nkeys = static_cast<uint16_t>(std::strlen(c.keys));
    print_choice_question(c);
    // If a digit is itself a choice key, it must select at once and cannot begin a number.
    bool numbers = c.out && !any_digit_key(c.keys);
    char digits[MAX_CHOICE_DIGITS + 1] = {};
    int typed = 0;
    // Remembers a redraw handled here, so that the flag can be raised again for the caller's own
    // screen on return.
    bool pass_redisplay = false;
    for (;;) {
        uint8_t key = upper(get_char());
        if (call_ended()) return -1;
        if (numbers) {
            int r = number_key(c, key, digits, typed);
            if (r == CHOICE_NUMBER_TYPED) return r;
            if (r) continue;
        }
        if (redisplay_pending()) {
            clear_redisplay();
            pass_redisplay = true;
            print_choice_question(c);
            continue;
        }
        // Without a default, Enter asks for help.
        if (key == KEY_ENTER && c.deflt == 0) key = '?';
        // A blank in the key list marks a position without a key, so pressing the space bar must
        // not select it.
        int pos = key == ' ' ? 0 : find_key_index(key, c.keys, nkeys);
        // Help is given only when '?' is not itself one of the choices.
        if (key == '?' && !pos) {
            if (!help_is_empty(c)) print_choice_help(c);
            continue;
        }
        if (key == KEY_ENTER) {
            // The prompt may hold fewer keys than the program has choices; a default beyond them
            // has no key to echo, so Enter is ignored.
            if (c.deflt > nkeys) continue;
            pos = c.deflt;
            key = static_cast<uint8_t>(c.keys[pos - 1]);
        }
        // The prompt may also hold more keys than there are choices. The count is tested before
        // letters is read, and a zero letter rejects a choice not offered now.
        if (!pos || pos > c.count || !c.letters[pos - 1]) continue;
        echo_choice(c, pos - 1, key);
        if (pass_redisplay) term_runopts().flags |= OPTF_REDRAW_INPUT;
        return static_cast<uint8_t>(c.letters[pos - 1]);
    }
}

int ask_choice(uint16_t n, uint16_t count, const char* letters, uint16_t deflt, uint16_t number, uint16_t* out)
{
    CHOICE c{};
    if (open_prompt(n, &c.reader, c.keys) != 0) return -1;
    // Must be taken before any body line is read, because all later seeks return here.
    c.after_head = prompt_tell(&c.reader);
    c.count = count;
    c.letters = letters;
    // A default outside the choices counts as none.
    c.deflt = deflt <= count ? deflt : 0;
    c.number = number;
    c.out = out;
    return run_choice_prompt(c);
}

}  // namespace

int prompt_yes_no_data(uint16_t n, uint16_t mode, const char* text)
{
    PROMPTREADER reader{};
    char head[PROMPT_LINE_SIZE];
    if (open_prompt(n, &reader, head) != 0) return 0;
    const char* after_head = prompt_tell(&reader);
    uint8_t keys[3] = {upper(static_cast<uint8_t>(head[0])), 0, 0};
    // Each key is read only if the one before it exists, so nothing behind the end of the head
    // line is used.
    if (keys[0]) keys[1] = upper(static_cast<uint8_t>(head[1]));
    if (keys[1] && mode > 2) keys[2] = upper(static_cast<uint8_t>(head[2]));
    // A '~' after the question tells that there is an echo section to print later.
    bool echo = print_question(reader, mode, text) == SECTION_TILDE;
    int answer;
    // A blank in the head answers the question without waiting: " N" takes N at once, and "Y " or
    // just "Y" takes Y.
    if (keys[0] == ' ' && keys[1])
        answer = keys[1];
    else if (!keys[1] || keys[1] == ' ')
        answer = keys[0];
    else
        answer = read_yes_no_key(reader, after_head, mode, text, keys);
    if (answer < 0) return -1;
    if (echo) {
        // A redraw may have moved the reader, so the echo section is found again from the start of
        // the body.
        prompt_seek(&reader, after_head, 0);
        skip_section(reader);
        echo_yes_no(reader, mode, answer, keys);
    }
    close_prompt(&reader);
    if (answer == keys[0]) return 1;
    if (mode > 2 && keys[2] && answer == keys[2]) return 2;
    return 0;
}

int prompt_yes_no(uint16_t n, uint16_t mode) { return prompt_yes_no_data(n, mode, nullptr); }

// The mode is taken from the low byte; higher bits are ignored.
int get_yes_no(uint16_t mode) { return prompt_yes_no(PROMPT_YESNO, static_cast<uint16_t>(mode & 0xFF)); }

void print_choice_answer(uint16_t n, uint16_t answer)
{
    PROMPTREADER reader{};
    char head[PROMPT_LINE_SIZE];
    if (open_prompt(n, &reader, head) != 0) return;
    if (skip_section(reader) != SECTION_TILDE || skip_section(reader) != SECTION_TILDE) return;
    // Prints the echo section as if the question had been answered: an empty string for a nonzero
    // answer, null for zero.
    const char* arg = answer ? "" : nullptr;
    print_section_args(reader, 1, &arg);
}

void print_choice_prompt(uint16_t n, uint16_t count, const char* letters, uint16_t number)
{
    PROMPTREADER reader{};
    char head[PROMPT_LINE_SIZE];
    if (open_prompt(n, &reader, head) != 0) return;
    // Prints the first section alone and does not wait for a key.
    print_help(reader, count, letters, number);
}

int prompt_choice(uint16_t n, uint16_t count, const char* letters, uint16_t deflt, uint16_t number)
{
    return ask_choice(n, count, letters, deflt, number, nullptr);
}

int prompt_choice_num(uint16_t n, uint16_t count, const char* letters, uint16_t deflt, uint16_t number, uint16_t* out)
{
    return ask_choice(n, count, letters, deflt, number, out);
}

int prompt_key_or_number(uint16_t n, const char* letters, const char* format, void* out)
{
    PROMPTREADER reader{};
    char keys[PROMPT_LINE_SIZE];
    if (open_prompt(n, &reader, keys) != 0) return -1;
    size_t nkeys = std::strlen(letters);
    // Keys are cut to the number of letters, at most nine, so that a position found in keys is
    // also valid in letters.
    if (nkeys > MAX_NUMBER_KEYS) nkeys = MAX_NUMBER_KEYS;
    if (std::strlen(keys) > nkeys) keys[nkeys] = '\0';
    for (char* k = keys; *k; ++k) *k = static_cast<char>(upper(static_cast<uint8_t>(*k)));
    walk_section(reader, [](const char* l) { print_prompt_line_data(l, 0, nullptr); });
    char digits[MAX_NUMBER_DIGITS + 1] = {};
    int typed = 0;
    for (;;) {
        uint8_t key = upper(get_char());
        if (call_ended()) return -1;
        if (key == KEY_BACKSPACE && typed > 0) {
            out_printf("%c %c", KEY_BACKSPACE, KEY_BACKSPACE);
            digits[--typed] = '\0';
        } else if (std::isdigit(key) && typed < MAX_NUMBER_DIGITS) {
            digits[typed++] = static_cast<char>(key);
            out_printf("%c", key);
        } else if (typed == 0 && key && key != KEY_ENTER &&
                   find_key_index(key, keys, static_cast<uint16_t>(std::strlen(keys)))) {
            out_printf("%c\n", key);
            reset_paging();
            return static_cast<uint8_t>(
                letters[find_key_index(key, keys, static_cast<uint16_t>(std::strlen(keys))) - 1]);
        } else if (key == KEY_ENTER) {
            out_char('\n');
            reset_paging();
            // Enter without a number gives the same -1 as a failed open or an ended call, and out
            // stays untouched.
            if (typed == 0) return -1;
            // The caller's format must suit the type that out points to.
            std::sscanf(digits, format, out);
            return 0;
        }
    }
}

int find_key_index(int key, const char* list, uint16_t count)
{
    // Positions count from 1, leaving 0 for "not found": 'N' in "YN" gives 2. The search is exact,
    // so callers convert both sides to upper case first.
    for (uint16_t i = 0; i < count && list[i]; ++i)
        if (static_cast<uint8_t>(list[i]) == key) return i + 1;
    return 0;
}

void choose_into_variable(const char* data)
{
    // The data is "variable choices name". "5 12 COLOURS" offers 0 to 9, A and B from the prompt
    // COLOURS and stores the position in variable 5.
    const char* b1 = std::strchr(data, ' ');
    const char* b2 = b1 ? std::strchr(b1 + 1, ' ') : nullptr;
    if (!b2) return;
    int variable = std::atoi(data);
    int choices = std::atoi(b1 + 1);
    char name[PROMPT_TEXT_MAX + 1];
    // The name is the whole rest of the data, blanks included, cut to 49 characters.
    std::snprintf(name, sizeof name, "%s", b2 + 1);
    if (variable < 1 || variable > MAX_VARIABLE || choices < 1 || choices > MAX_CHOICES || !name[0]) return;
    char letters[MAX_CHOICES + 1] = {};
    for (int i = 0; i < choices; ++i) letters[i] = static_cast<char>(i < 10 ? '0' + i : 'A' + i - 10);
    CHOICE c{};
    if (open_named_prompt(name, &c.reader, c.keys) != 0) return;
    c.after_head = prompt_tell(&c.reader);
    c.count = static_cast<uint16_t>(choices);
    c.letters = letters;
    // No default and no number target are set, so Enter asks for help and only a key can answer.
    int letter = run_choice_prompt(c);
    if (letter < 0) return;
    // Undoes the letter coding: '7' gives 7 and 'B' gives 11.
    int position = letter <= '9' ? letter - '0' : letter - 'A' + 10;
    set_var(variable, 1, position);
}

void cut_at_quote(char* text)
{
    // Text without a quote is left as it is.
    if (char* q = std::strchr(text, '"')) *q = '\0';
}

// Undoes cut_at_quote when the quote was the last character. Text behind the quote does not come
// back, since strcat ends the string right after it; the buffer needs room for the added
// character.
void restore_quote(char* text) { std::strcat(text, "\""); }

int prompt_yes_no_sacs(int prompt, const char* sacs, int default_answer)
{
    // Tested silently first, so a user without access is not even asked.
    if (!sacs_test(sacs, 0)) return 0;
    if (prompt_yes_no(prompt, default_answer) == 0) return 0;
    // The second test may put questions to the caller, so it waits until the answer is yes. Only a
    // failure here is announced.
    if (sacs_test(sacs, 1)) return 1;
    print_prompt(PROMPT_ACCESS_DENIED);
    return 0;
}
