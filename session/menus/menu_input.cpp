// The menu prompt, reading the caller's choice, the key list and the
// generated menu listing.

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "layouts/prompt_numbers.h"
#include "platform/fileio/activity.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "session/logon/logon.h"
#include "session/menus/menu_internal.h"
#include "session/menus/menus.h"
#include "session/paths/session_util.h"
#include "session/prompts/display_codes.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/prompts/prompt_store.h"
#include "session/sacs/sacs.h"
#include "session/stats/status_line.h"
#include "store/records/runstate.h"

namespace {

// Shows the menu prompt and turns what the caller types into one input string for the menu loop.
// read_menu_input draws the prompt unless input is already queued in type_ahead, then reads either
// a whole line or a single key. Both ways leave their result in the caller's buffer of
// MENU_INPUT_SIZE bytes, and an empty string stands for Enter or for a read cut short. Hot keys,
// the key list and the slash test rely on the visible flag that the menu loop's automatic pass
// sets on each command. The key list and the help listing are built from the same command list.
constexpr uint8_t FS = 0x1C;
constexpr uint8_t CTRL_G = 0x07;
constexpr uint8_t BACKSPACE = 0x08;
constexpr int KEY_ENTRY = 10;

SESSION& session() { return run_state().session; }
bool call_ended() { return session().logged_off != 0; }
bool redisplay_requested() { return (run_state().runopts.flags & OPTF_REDRAW_INPUT) != 0; }
bool one_key_user() { return (session().user.flags & USERF_ONE_KEY) != 0; }

// The flag lives in the reserved word of the loaded command and is set by run_pass, so before the
// first pass no key counts as visible.
bool is_visible(const MENUCMD* c) { return (c->reserved & MENUCMD_VISIBLE) != 0; }

void write_run(const char* p, size_t n)
{
    if (n) out_write(p, static_cast<uint16_t>(n), term_window());
}

// The prompt text: FS FS prints an FS, FS K the key list, FS and a display
// code runs it; other FS bytes print as they stand.
void print_menu_prompt(const char* prompt, MENUCMD* list)
{
    const char* end = prompt + std::strlen(prompt);
    const char* run = prompt;
    for (const char* p = prompt; p < end; ++p) {
        // Cleared for each byte, so an abort raised while one code runs does not carry over to the
        // rest of the prompt.
        out_state.flags &= static_cast<uint16_t>(~OUTF_ABORTED);
        if (static_cast<uint8_t>(*p) != FS) continue;
        // Plain text is collected and written as one run; it has to go out before the code is
        // handled, or the two would change places on screen.
        write_run(run, static_cast<size_t>(p - run));
        // An FS as the last byte has no code after it and prints as itself.
        if (p + 1 >= end) {
            out_char(FS);
            run = p + 1;
            continue;
        }
        if (static_cast<uint8_t>(p[1]) == FS) {
            out_char(FS);
            ++p;
        } else if (p[1] == 'K' || p[1] == 'k') {
            list_menu_keys(list, ",");
            ++p;
        } else {
            // The result points at the last byte used. A result before p + 1 means nothing was
            // used, so the FS and the byte after it are printed as text.
            const char* last = run_display_code(p + 1, end);
            if (last < p + 1) {
                out_char(FS);
                out_char(static_cast<uint8_t>(p[1]));
                ++p;
            } else {
                p = last;
            }
        }
        run = p + 1;
    }
    write_run(run, static_cast<size_t>(end - run));
}

bool has_visible_key(MENUCMD* list, const char* key)
{
    for (MENUCMD* c = list; c; c = c->next)
        if (is_visible(c) && std::strcmp(c->key, key) == 0) return true;
    return false;
}

// A visible key typed after "/" in hot-key mode: one that begins with "/"
// or, as the key list shows it to a one-key caller, any of two or more
// characters.
bool visible_slash_key(MENUCMD* list)
{
    for (MENUCMD* c = list; c; c = c->next)
        if (is_visible(c) && (c->key[0] == '/' || std::strlen(c->key) >= 2)) return true;
    return false;
}

bool has_number_handler(MENUCMD* list)
{
    for (MENUCMD* c = list; c; c = c->next)
        if (key_is_nocase(c, "/#\\")) return true;
    return false;
}

// Number entry after a first digit: up to 999, Backspace rubs out. False
// when every digit was rubbed out (wait for a key again).
bool read_number(uint8_t first, char* input)
{
    int value = first - '0';
    int digits = 1;
    out_char(first);
    for (;;) {
        uint8_t k = get_char();
        // input is left as read_menu_input set it, empty; true only makes the caller stop waiting.
        if (call_ended()) return true;
        if (k == '\r') break;
        if (k == BACKSPACE || k == 0x7F) {
            out_printf("\b \b");
            // Rubbing out works on the number: 12 becomes 1. digits is counted apart because
            // leading zeros do not show in the value: 007 has three digits to rub out but is
            // returned as "7".
            value /= 10;
            if (--digits == 0) return false;
            continue;
        }
        // A digit that would pass 999 is ignored without an echo: after 123 no fourth digit is
        // taken.
        if (k >= '0' && k <= '9' && value * 10 + (k - '0') <= 999) {
            value = value * 10 + (k - '0');
            ++digits;
            out_char(k);
        }
    }
    std::snprintf(input, MENU_INPUT_SIZE, "%u", static_cast<unsigned>(value));
    out_printf("\n");
    return true;
}

void read_hot_key(const char* prompt, MENUCMD* list, char* input)
{
    for (;;) {
        uint8_t k = 0;
        while (!k && !call_ended() && !redisplay_requested()) k = static_cast<uint8_t>(std::toupper(get_char()));
        // No key means that the call ended or a redraw was asked for; input stays empty and the
        // menu loop checks which it was.
        if (!k) return;
        // Drops a comma that separates queued inputs. The length moved includes the closing NUL:
        // ",A" moves two bytes and leaves "A".
        if (type_ahead[0] == ',') std::memmove(type_ahead, type_ahead + 1, std::strlen(type_ahead));
        if (k >= '0' && k <= '9' && has_number_handler(list)) {
            if (read_number(k, input)) return;
            continue;
        }
        if (k == '/' && visible_slash_key(list)) {
            if (!type_ahead[0]) std::snprintf(type_ahead, TYPE_AHEAD_SIZE, "/");
            input_line(input, 14);
            return;
        }
        if (k >= 0x1F || k == '\r' || k == CTRL_G) {
            // Enter stands for the empty key and Ctrl-G for "/O", which with its NUL fills the
            // array exactly.
            char one[3] = {static_cast<char>(k), 0, 0};
            if (k == '\r') one[0] = 0;
            if (k == CTRL_G) std::memcpy(one, "/O", 3);
            // A key that no visible command has is swallowed, so the caller sees no error in
            // hot-key mode.
            if (!has_visible_key(list, one)) continue;
            if (prompt && k != '\r' && k != CTRL_G) out_char(k);
            out_printf("\n");
            std::snprintf(input, MENU_INPUT_SIZE, "%s", one);
            return;
        }
    }
}

// Splits at the first comma: "A,B,C" gives the input "A" and queues "B,C". Without a comma
// type_ahead is not touched.
void read_line(char* input)
{
    char line[MENU_INPUT_SIZE];
    input_line(line, MENU_INPUT_SIZE - 1);
    char* comma = std::strchr(line, ',');
    if (comma) {
        *comma = 0;
        std::snprintf(type_ahead, TYPE_AHEAD_SIZE, "%s", comma + 1);
    }
    std::snprintf(input, MENU_INPUT_SIZE, "%s", line);
}

}  // namespace

bool key_is(const MENUCMD* c, const char* key) { return std::strcmp(c->key, key) == 0; }
bool key_is_nocase(const MENUCMD* c, const char* key) { return strcasecmp(c->key, key) == 0; }

int command_allowed(const MENUCMD* c, int allow_input)
{
    if (!c->access || !c->access[0]) return 1;
    return sacs_test(c->access, allow_input);
}

void read_menu_input(const char* prompt, MENUCMD* list, char* input, int input_type)
{
    // Set first so that the early return below hands back an empty input.
    input[0] = 0;
    out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
    draw_status_line();
    set_activity(ACT_MENU_PROMPT);
    if ((get_time_left() <= 0 || get_time_left() / 60 < 0) && !is_cosysop()) {
        out_of_time();
        if (call_ended()) return;
    }
    // Queued input answers the prompt before it is shown, so the prompt is skipped.
    if (!type_ahead[0]) {
        OUTPUTHOLD one_block;
        out_state.flags &= static_cast<uint16_t>(~OUTF_ABORTED);
        set_color(COLOR_PROMPT);
        out_printf("\n");
        if (prompt) print_menu_prompt(prompt, list);
        set_color(COLOR_RESPONSE);
    }
    reset_paging();
    // The menu's input type decides first; otherwise the user's one-key setting does. A menu
    // without a prompt reads single keys unless it demands lines.
    bool line_mode = input_type == MENU_INPUT_LINE || (!one_key_user() && input_type != MENU_INPUT_ONE_KEY && prompt);
    if (line_mode)
        read_line(input);
    else
        read_hot_key(prompt, list, input);
    reset_paging();
    set_color(COLOR_REGULAR);
}

void list_menu_keys(MENUCMD* list, const char* separator)
{
    struct KEYTEXT {
        char text[10];
    };
    int n = 0;
    for (MENUCMD* c = list; c; c = c->next)
        if (is_visible(c)) ++n;
    // At least one element is asked for, so a null result can only mean a lack of memory and not
    // an empty list. In that case the keys are printed unsorted, in list order.
    KEYTEXT* keys = static_cast<KEYTEXT*>(std::calloc(n ? n : 1, sizeof(KEYTEXT)));
    char enter[PROMPT_LINE_SIZE] = "";
    get_prompt_head(PROMPT_ENTER_KEY, enter);
    int i = 0;
    for (MENUCMD* c = list; c; c = c->next) {
        if (!is_visible(c)) continue;
        char text[10];
        if (!c->key[0])
            std::snprintf(text, sizeof text, "%.9s", enter);
        else if (std::strlen(c->key) >= 2 && one_key_user())
            std::snprintf(text, sizeof text, "/%.8s", c->key);
        else
            std::snprintf(text, sizeof text, "%.9s", c->key);
        if (!keys) {
            out_printf("%s%s", i++ ? separator : "", text);
            continue;
        }
        std::memcpy(keys[i++].text, text, sizeof text);
    }
    if (!keys) return;
    // Plain byte order, so keys beginning with "/" come before digits and letters.
    std::qsort(keys, static_cast<size_t>(i), sizeof(KEYTEXT), [](const void* a, const void* b) {
        return std::strcmp(static_cast<const KEYTEXT*>(a)->text, static_cast<const KEYTEXT*>(b)->text);
    });
    for (int j = 0; j < i; ++j) out_printf("%s%s", j ? separator : "", keys[j].text);
    std::free(keys);
}

void print_menu_listing(MENUCMD* list, int columns, const char* data)
{
    (void)data;
    out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
    if (columns < 1) columns = 1;
    auto shown = [](const MENUCMD* c) { return c->help && command_allowed(c, 0); };
    for (MENUCMD* c = list; c; c = c->next)
        if (shown(c) && (key_is_nocase(c, "/1ST\\") || key_is_nocase(c, "/AUTO\\"))) out_printf("%s\n", c->help);
    int in_row = 0;
    for (MENUCMD* c = list; c; c = c->next) {
        if (!shown(c) || key_is_nocase(c, "/1ST\\") || key_is_nocase(c, "/AUTO\\") || key_is_nocase(c, "/ALL\\") ||
            key_is_nocase(c, "/INV\\"))
            continue;
        out_printf("%s", c->help);
        if (++in_row < columns) {
            // Gives the offset of the next column as a display code: with 4 columns the offsets
            // are 20, 40 and 60.
            out_printf("%cfx%02d", FS, in_row * (80 / columns));
        } else {
            out_printf("\n");
            in_row = 0;
        }
    }
    // Ends a last row that was not filled.
    if (in_row) out_printf("\n");
    for (MENUCMD* c = list; c; c = c->next)
        if (shown(c) && (key_is_nocase(c, "/ALL\\") || key_is_nocase(c, "/INV\\"))) out_printf("%s\n", c->help);
}
