/*
 * Passes calls from the terminal on to the function pointers in terminal_hooks, or does a small
 * default where a pointer is null. The pointers are tested on each call, so a hook can be
 * installed or removed between calls without further steps.
 */
#include "platform/terminal/terminal_hooks.h"

#include "platform/terminal/terminal_context.h"

TERMINAL_HOOKS terminal_hooks = {};

void reset_terminal_hooks() { terminal_hooks = TERMINAL_HOOKS{}; }

int call_handle_page_full() { return terminal_hooks.handle_page_full ? terminal_hooks.handle_page_full() : 0; }

void call_reset_paging()
{
    if (terminal_hooks.reset_paging) terminal_hooks.reset_paging();
}

void call_clear_page_below()
{
    if (terminal_hooks.clear_page_below) terminal_hooks.clear_page_below();
}

void call_set_color(int n)
{
    if (terminal_hooks.set_color) terminal_hooks.set_color(n);
}

// With a hook installed, setting logged_off is left to it; only the default sets it here.
int call_logoff_hung_up()
{
    if (terminal_hooks.logoff_hung_up) return terminal_hooks.logoff_hung_up();
    term_session().logged_off = 1;
    return 1;
}

void call_logoff_timed_out()
{
    if (terminal_hooks.logoff_timed_out) {
        terminal_hooks.logoff_timed_out();
        return;
    }
    term_session().logged_off = 1;
}

// after_fs must have the FS in front of it in the same buffer, since the default steps back onto
// it.
const char* call_run_display_code(const char* after_fs, const char* end)
{
    if (terminal_hooks.run_display_code) return terminal_hooks.run_display_code(after_fs, end);
    return after_fs - 1;
}

int call_highlight_terms(const char* pos, const char* end)
{
    return terminal_hooks.highlight_terms ? terminal_hooks.highlight_terms(pos, end) : 0;
}

void call_print_prompt(uint16_t n)
{
    if (terminal_hooks.print_prompt) terminal_hooks.print_prompt(n);
}

void call_run_due_events(int caller_on)
{
    if (terminal_hooks.run_due_events) terminal_hooks.run_due_events(caller_on);
}

int call_poll_node_queue() { return terminal_hooks.poll_node_queue ? terminal_hooks.poll_node_queue() : 1; }

void call_play_music(const char* text)
{
    if (terminal_hooks.play_music) terminal_hooks.play_music(text);
}

void call_make_path(char* dest, int dirkind, const char* name)
{
    if (terminal_hooks.make_path) {
        terminal_hooks.make_path(dest, dirkind, name);
        return;
    }
    // Leaves a valid empty string, so a caller can test dest[0] without clearing the buffer first.
    dest[0] = 0;
}
