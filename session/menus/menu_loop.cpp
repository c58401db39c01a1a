// run_menu_loop: the automatic pass, the prompt and the matching of the
// caller's input against the current menu.

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/modem/modem.h"
#include "platform/terminal/outstate.h"
#include "session/dispatch/dispatch.h"
#include "session/menus/menu_internal.h"
#include "session/menus/menus.h"
#include "session/paths/program_exit.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/message_base.h"
#include "session/sacs/sacs.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

// Pass states.
enum { STATE_NONE = 0, STATE_SHOWN = 1, STATE_LEAVE = 2, STATE_LABEL = 3 };

// Runs a menu as a cycle of automatic pass, prompt and matching until a return, the end of the
// call or a safety bound stops it. One MENULOOP carries the command list, the prompt and the pass
// state through all steps, and the state tells each step what the one before it did. run_pass
// marks the commands the caller may choose, prompt_and_match reads an input, and match_input runs
// the commands it fits. Results that change the menu or the position go through act_on_result, in
// the pass as well as in matching. The current menu's name lives in the session record, not in the
// loop.
struct MENULOOP {
    int mode;
    MENUCMD* list;
    MENUIDX entry;
    char* prompt;
    MENUCMD* position;  // the label or gosub command to continue after
    int state;
    int number;
    char input[MENU_INPUT_SIZE];
    int auto_changes;  // menu changes since the caller was last asked
};

SESSION& session() { return run_state().session; }
bool call_ended() { return session().logged_off != 0; }

// Cleared before each command of a pass, so paging settings left by one command do not reach the
// next.
constexpr uint16_t PASS_CLEARED_FLAGS = OUTF_MORE_PROMPT | OUTF_NON_STOP_KEEP | OUTF_NO_LINE_COUNT;

// Also empties the gosub stack and the help queue, because free_menu_list is called with all set.
// A loop that must keep an outer stack has to have it taken aside first, as run_nested_menu does.
void free_loop(MENULOOP& loop)
{
    free_menu_list(loop.list, 1);
    loop.list = nullptr;
    std::free(loop.prompt);
    loop.prompt = nullptr;
}

// The prompt is a copy owned by the loop, so it outlives the command list it came from and stays
// in force after a menu change until another prompt command replaces it. A command without data
// removes it.
void set_prompt(MENULOOP& loop, const MENUCMD* c)
{
    std::free(loop.prompt);
    loop.prompt = nullptr;
    if (!c->data_len) return;
    loop.prompt = strdup(c->data);
    if (!loop.prompt && c->data[0]) log_error("No memory to set prompt in menu:%s", session().menu_name);
}

// A menu change asked for by a command; false when refused or failed (the
// current menu and its list stay).
bool change_to(MENULOOP& loop, const char* name, int kind, bool automatic)
{
    // Only the first refusal is logged: the counter moves past the bound with it, and later
    // refusals find it higher. Reading an input sets it back to 0.
    if (automatic && loop.auto_changes >= MENU_AUTO_CHANGES_MAX) {
        if (loop.auto_changes++ == MENU_AUTO_CHANGES_MAX)
            log_error("Menus changed %d times without input at menu:%s", MENU_AUTO_CHANGES_MAX, session().menu_name);
        return false;
    }
    // A change that failed is not counted.
    if (!change_menu(name, kind, &loop.list, &loop.entry)) return false;
    if (automatic) ++loop.auto_changes;
    return true;
}

// The first label in list order wins, with case ignored; a label without data matches an empty
// name.
MENUCMD* find_label(MENUCMD* list, const char* label)
{
    for (MENUCMD* c = list; c; c = c->next)
        if (c->command == CMD_LABEL && strcasecmp(c->data ? c->data : "", label) == 0) return c;
    return nullptr;
}

// Return (22). Sets *next to the command to go on after (null: the pass or
// matching ends). In a nested loop with an empty stack the loop is left.
void do_return(MENULOOP& loop, bool automatic, MENUCMD** next)
{
    *next = nullptr;
    if (loop.mode == MENU_LOOP_NESTED && gosub_depth() == 0) {
        loop.state = STATE_LEAVE;
        return;
    }
    char was[MENU_NAME_SIZE];
    // The name of the menu being left is needed after change_to has overwritten it, to find the
    // gosub that led there.
    get_text_field(was, sizeof was, session().menu_name);
    if (!change_to(loop, nullptr, MENU_RETURN, automatic)) return;
    // Going on after the automatic gosub keeps it from running again at once. If no such command
    // is found, as after a gosub chosen by key, *next stays null and the restored menu begins with
    // a fresh pass.
    for (MENUCMD* c = loop.list; c; c = c->next) {
        if (c->command == CMD_GOSUB_MENU && key_is(c, "/AUTO\\") && c->data && strcasecmp(c->data, was) == 0) {
            *next = c->next;
            return;
        }
    }
}

enum ACT { ACT_GO_ON, ACT_END, ACT_CONTINUE_AT };

// Acts on a loop-level result r of command c. ACT_CONTINUE_AT: go on at
// *next (a return found its gosub). The list may have been replaced: c is
// not used after a menu change.
ACT act_on_result(MENULOOP& loop, MENUCMD* c, int r, bool automatic, MENUCMD** next)
{
    const char* data = c->data ? c->data : "";
    switch (r) {
    case CMD_MENU_PROMPT: set_prompt(loop, c); return ACT_GO_ON;
    case CMD_LIST_KEYS:
        if (!automatic) list_menu_keys(loop.list, "\n");
        return ACT_GO_ON;
    // Puts back the name of the menu this loop has loaded, in case the command left another one in
    // the session.
    case CMD_ADD_NEW_USER: set_text_field(session().menu_name, loop.entry.name); return ACT_GO_ON;
    case CMD_SHOW_HELP: print_menu_listing(loop.list, loop.entry.columns, data); return ACT_GO_ON;
    case CMD_GOTO_MENU:
    case CMD_GOSUB_MENU:
    case CMD_GOTO_MENU_CLEAR: {
        int kind = r == CMD_GOTO_MENU ? MENU_GOTO : r == CMD_GOSUB_MENU ? MENU_GOSUB : MENU_GOTO_CLEAR;
        // data points into the command list, which a successful change frees, so the name is
        // copied first.
        char name[MENU_INPUT_SIZE];
        std::snprintf(name, sizeof name, "%s", data);
        // A refused or failed change goes on with the next command instead
        // of running the same pass again for ever.
        return change_to(loop, name, kind, automatic) ? ACT_END : ACT_GO_ON;
    }
    case CMD_MENU_STOP: return ACT_END;
    case CMD_JUMP_LABEL: {
        MENUCMD* label = find_label(loop.list, data);
        if (!label) {
            log_error("Jump to missing label %s in menu:%s", data, session().menu_name);
            return ACT_END;
        }
        // The jump is only noted here. The pass or matching ends, and the next run_pass starts
        // with the command after the label.
        loop.position = label;
        loop.state = STATE_LABEL;
        return ACT_END;
    }
    case CMD_RETURN_MENU: do_return(loop, automatic, next); return *next ? ACT_CONTINUE_AT : ACT_END;
    default: return ACT_GO_ON;
    }
}

bool is_special_key(const char* key)
{
    return strcasecmp(key, "/ALL\\") == 0 || strcasecmp(key, "/INV\\") == 0 || strcasecmp(key, "/1ST\\") == 0;
}

// Lets only the first of several commands with the same key be listed; matching still runs them
// all.
bool earlier_visible_same_key(MENUCMD* list, MENUCMD* c)
{
    for (MENUCMD* e = list; e && e != c; e = e->next)
        if ((e->reserved & MENUCMD_VISIBLE) && std::strcmp(e->key, c->key) == 0) return true;
    return false;
}

// Step 4: one automatic pass.
void run_pass(MENULOOP& loop)
{
    run_state().runopts.flags &= static_cast<uint16_t>(~OPTF_REDRAW_INPUT);
    set_activity(ACT_MENU);
    // position is good for one pass only and is cleared at once, since a menu change would leave
    // it pointing into a freed list.
    MENUCMD* c = (loop.state == STATE_LABEL && loop.position) ? loop.position->next : loop.list;
    loop.position = nullptr;
    loop.state = STATE_NONE;
    while (c && loop.state != STATE_LEAVE && loop.state != STATE_LABEL) {
        // Read before the command runs, because the command may replace the whole list.
        MENUCMD* next = c->next;
        c->reserved &= static_cast<uint16_t>(~MENUCMD_VISIBLE);
        out_state.flags &= static_cast<uint16_t>(~PASS_CLEARED_FLAGS);
        if (key_is(c, "/AUTO\\")) {
            if (command_allowed(c, 1)) {
                int r = run_menu_command(c, 1);
                MENUCMD* at = nullptr;
                if (r != CMD_LIST_KEYS) {
                    ACT a = act_on_result(loop, c, r, true, &at);
                    // After a menu change c and next belong to the old list, so the pass must stop
                    // here.
                    if (a == ACT_END) break;
                    if (a == ACT_CONTINUE_AT) next = at;
                }
            }
        } else if (command_allowed(c, 0)) {
            c->reserved |= MENUCMD_VISIBLE;
            loop.state = STATE_SHOWN;
            if (earlier_visible_same_key(loop.list, c) || is_special_key(c->key))
                c->reserved &= static_cast<uint16_t>(~MENUCMD_VISIBLE);
        }
        if (call_ended()) return;
        c = next;
    }
}

// Returns -1 for anything that is not a whole number from -65535 to 65535: "", "-", "12A" and
// "70000" all give -1. An input of "-1" gives the same value, so callers must test for a range of
// 0 and up.
int read_number(const char* input)
{
    const char* p = input;
    if (*p == '-') ++p;
    if (!*p) return -1;
    for (const char* q = p; *q; ++q)
        if (!std::isdigit(static_cast<unsigned char>(*q))) return -1;
    long v = std::strtol(input, nullptr, 10);
    return v > 65535 || v < -65535 ? -1 : static_cast<int>(v);
}

bool input_names_special_key(const char* input)
{
    return strcasecmp(input, "/1ST\\") == 0 || strcasecmp(input, "/AUTO\\") == 0 || strcasecmp(input, "/ALL\\") == 0 ||
           strcasecmp(input, "/INV\\") == 0 || std::strcmp(input, "/#\\") == 0;
}

// Step 7: "/\" and a number, run without an access test for a co-sysop.
bool run_cosysop_command(const char* input)
{
    if (std::strncmp(input, "/\\", 2) != 0 || !is_cosysop()) return false;
    const char* p = input + 2;
    unsigned long n = std::strtoul(p, const_cast<char**>(&p), 10);
    // One blank is skipped and the rest is the data: "/\5 abc" runs command 5 with "abc". The
    // input has not been put in upper case yet at this point, so the data keeps its case.
    if (*p == ' ') ++p;
    MENUCMD* tmp = nullptr;
    if (append_menu_command(&tmp, static_cast<uint16_t>(n), "", p, nullptr, nullptr)) {
        // The result is dropped, so a menu change or return asked for this way is not acted on by
        // the loop.
        run_menu_command(tmp, 0);
        free_menu_commands(tmp);
    }
    return true;
}

// Step 8.2: a number or "/" and a number at a /#\ command.
void run_number_handler(MENULOOP& loop, MENUCMD* c)
{
    if (!command_allowed(c, 1)) return;
    bool chose = false;
    if (loop.number >= 0 && loop.number <= 999 &&
        (c->command == CMD_SELECT_MSG_AREA || c->command == CMD_SELECT_FILE_AREA)) {
        // The area goes over as a negative number: 12 becomes -12. Zero has no negative, so -1000
        // stands for it, outside the range that 1 to 999 can give.
        message_base().select_area(c->command == CMD_SELECT_MSG_AREA ? 0 : 1, "",
                                   loop.number == 0 ? -1000 : -loop.number);
        chose = true;
    } else if (loop.input[0] == '/' && (c->command == CMD_SELECT_MSG_GROUP || c->command == CMD_SELECT_FILE_GROUP)) {
        // For "/5" the digits after the slash are checked to be 0 to 255, but the whole input,
        // slash included, is handed on.
        int g = read_number(loop.input + 1);
        if (g >= 0 && g <= 255) {
            message_base().select_group(c->command == CMD_SELECT_MSG_GROUP ? 0 : 1, loop.input);
            chose = true;
        }
    }
    if (chose) {
        clear_help_queue();
        set_help_shown(0);
        loop.state = STATE_SHOWN;
    }
}

bool key_matches(const MENULOOP& loop, const MENUCMD* c, bool special_input)
{
    if (key_is_nocase(c, "/ALL\\")) return loop.state == STATE_SHOWN;
    if (key_is_nocase(c, "/INV\\")) return loop.state == STATE_NONE;
    if (special_input) return false;
    if (strcasecmp(c->key, loop.input) == 0) return true;
    // Accepts the form in which long keys are listed to one-key callers: "/AB" finds the key "AB".
    // The length test keeps "/A" from finding the one-letter key "A".
    return loop.input[0] == '/' && std::strlen(loop.input) > 2 && strcasecmp(c->key, loop.input + 1) == 0;
}

// Step 8: matching the input. Returns with loop.state set.
void match_input(MENULOOP& loop)
{
    for (char* p = loop.input; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    bool special = input_names_special_key(loop.input);
    MENUCMD* c = loop.list;
    // Matching does not stop at the first hit: each command whose key fits runs in list order
    // until one ends the round.
    while (c && loop.state != STATE_LABEL && loop.state != STATE_LEAVE) {
        MENUCMD* next = c->next;
        out_state.flags &= static_cast<uint16_t>(~OUTF_MORE_PROMPT);
        if (key_is_nocase(c, "/#\\")) {
            run_number_handler(loop, c);
        } else if (!key_is(c, "/AUTO\\") && !key_is_nocase(c, "/1ST\\") && key_matches(loop, c, special) &&
                   command_allowed(c, 1)) {
            // Set before the command runs, because acting on its result may replace it with a
            // leave or label state.
            loop.state = STATE_SHOWN;
            int r = run_menu_command(c, 0);
            MENUCMD* at = nullptr;
            ACT a = act_on_result(loop, c, r, false, &at);
            if (a == ACT_END) break;
            if (a == ACT_CONTINUE_AT) next = at;
        }
        if (call_ended()) return;
        c = next;
    }
}

// Flags survive from earlier passes. A pass begun after a label clears only the commands it
// reaches, so keys before the label can still be on offer though this pass showed nothing.
bool any_visible(MENUCMD* list)
{
    for (MENUCMD* c = list; c; c = c->next)
        if (c->reserved & MENUCMD_VISIBLE) return true;
    return false;
}

void fatal_first_menu(const char* name)
{
    char text[80];
    // The message has to go out before the hangup, while the caller can still see it.
    print_prompt(PROMPT_FATAL_READ_ERROR);
    modem_hangup();
    close_com_port();
    std::snprintf(text, sizeof text, "Could not load Menu:%s\n", name);
    log_error("Could not load Menu:%s%s%s", name, menu_file_error()[0] ? " " : "", menu_file_error());
    exit_program(1, "%s", text);
}

// Steps 6 to 9 after a pass that showed something. False when the loop ends.
bool prompt_and_match(MENULOOP& loop)
{
    for (;;) {
        loop.state = STATE_NONE;
        // A redraw request ends the read with no usable input, so the prompt is shown and read
        // again.
        do {
            run_state().runopts.flags &= static_cast<uint16_t>(~OPTF_REDRAW_INPUT);
            read_menu_input(loop.prompt, loop.list, loop.input, loop.entry.flags & MENU_INPUT_TYPE);
        } while ((run_state().runopts.flags & OPTF_REDRAW_INPUT) && !call_ended());
        if (call_ended()) return false;
        // The caller has answered, so automatic menu changes may start counting afresh.
        loop.auto_changes = 0;
        set_activity(ACT_MENU);
        loop.number = read_number(loop.input);
        if (run_cosysop_command(loop.input)) continue;
        match_input(loop);
        if (call_ended()) return false;
        if (loop.state == STATE_NONE) {
            print_prompt(PROMPT_INVALID_COMMAND);
            // Asks again with the same list, without another automatic pass.
            continue;
        }
        // A normal match or a label jump returns true, and the outer loop runs a pass on what may
        // be a new list.
        return loop.state != STATE_LEAVE;
    }
}

}  // namespace

int run_first_commands(MENUCMD* list)
{
    for (MENUCMD* c = list; c; c = c->next) {
        if (call_ended()) return 0;
        if (!key_is(c, "/1ST\\") || !command_allowed(c, 1)) continue;
        int r = run_menu_command(c, 1);
        // A result from 20 to 29 ends the run and is handed back, not acted on. run_menu_loop
        // looks only for a return among them; change_menu ignores the value.
        if (r >= 20 && r <= 29) return r;
    }
    return 0;
}

void run_menu_loop(int mode)
{
    clear_help_queue();
    reset_paging();
    SESSION& s = session();
    if (mode == MENU_LOOP_SESSION) set_text_field(s.menu_name, "top");
    MENULOOP loop{};
    loop.mode = mode;
    char name[MENU_NAME_SIZE];
    get_text_field(name, sizeof name, s.menu_name);
    int r = load_menu(&loop.list, name, &loop.entry);
    if (r != MENU_OK) {
        fatal_first_menu(name);
        return;
    }
    set_activity(ACT_MENU);
    int first = run_first_commands(loop.list);
    // A return with no gosub to go back to closes the menu before its first pass.
    if ((first == CMD_RETURN_MENU && gosub_depth() == 0) || call_ended()) {
        free_loop(loop);
        return;
    }
    // Passes that show the caller nothing run again at once; a menu that
    // never shows anything and never leaves is given up after a bound.
    int blind_passes = 0;
    while (!call_ended() && loop.state != STATE_LEAVE) {
        run_pass(loop);
        if (call_ended()) break;
        if (loop.state == STATE_LEAVE) break;
        if (loop.state == STATE_NONE && any_visible(loop.list)) loop.state = STATE_SHOWN;
        if (loop.state != STATE_SHOWN) {
            if (++blind_passes > MENU_AUTO_CHANGES_MAX) {
                log_error("Menu %s offers no command to choose", session().menu_name);
                break;
            }
            // A label jump comes this way too, with state and position kept for the next pass.
            continue;
        }
        blind_passes = 0;
        if (!prompt_and_match(loop)) break;
    }
    free_loop(loop);
}

void run_nested_menu(const char* name)
{
    SESSION& s = session();
    char saved_name[MENU_NAME_SIZE];
    get_text_field(saved_name, sizeof saved_name, s.menu_name);
    // The nested loop frees the whole gosub stack when it ends, so the outer one is taken out of
    // its reach. menu_name is saved for the same reason: the loop overwrites it with each change.
    void* saved_stack = take_gosub_stack();
    set_text_field(s.menu_name, name);
    run_menu_loop(MENU_LOOP_NESTED);
    put_gosub_stack(saved_stack);
    set_text_field(s.menu_name, saved_name);
}

void run_named_menu(const char* name)
{
    // Tested first because a menu that cannot be loaded makes run_menu_loop end the program.
    // Unlike run_nested_menu, nothing is saved here: the gosub stack is empty and menu_name may be
    // changed on return.
    if (!menu_exists(name)) return;
    set_text_field(session().menu_name, name);
    run_menu_loop(MENU_LOOP_NESTED);
}

void run_event_menu_command(const char* text)
{
    char* end = nullptr;
    unsigned long n = std::strtoul(text, &end, 10);
    // Data begins after the first run of blanks: "7  news" gives command 7 with "news". Without a
    // blank the command gets null data.
    const char* blank = std::strchr(text, ' ');
    const char* data = nullptr;
    if (blank) {
        data = blank;
        while (*data == ' ') ++data;
    }
    MENUCMD* tmp = nullptr;
    if (!append_menu_command(&tmp, static_cast<uint16_t>(n), "", data, nullptr, nullptr)) return;
    run_menu_command(tmp, 0);
    free_menu_commands(tmp);
}
