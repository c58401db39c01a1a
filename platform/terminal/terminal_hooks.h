#pragma once
// Calls from the terminal up into the caller session engine. The session
// layer installs them at start-up; until then each does nothing (or the
// least that keeps a call consistent, as noted), so the terminal runs on its
// own (tests, tools).

#include <cstdint>

struct TERMINAL_HOOKS {
    // Page full: the more prompt or the listing's page handler. Returns 0.
    int (*handle_page_full)();
    // Recompute the page length from the caller's settings.
    void (*reset_paging)();
    // Clear the terminal below its kept rows.
    void (*clear_page_below)();
    // Output colour n (0..28) of the configuration's colour table.
    void (*set_color)(int n);
    // Carrier lost: end the call ("HUNG UP"). Default: only marks the call
    // as ended (SESSION.logged_off), as a lent session record does.
    int (*logoff_hung_up)();
    // Inactivity time-out: end the call ("TIMED OUT"). Default: marks the call ended.
    void (*logoff_timed_out)();
    // A display code: after_fs points at the code character, end past the
    // text. Returns the code's last character, or after_fs - 1 (the FS) when
    // it is no code. Default: no codes known.
    const char* (*run_display_code)(const char* after_fs, const char* end);
    // Search-term highlighting: prints a term that starts at pos and returns
    // its length, else 0. Default 0.
    int (*highlight_terms)(const char* pos, const char* end);
    // Prompt number n of the prompt store. Default: nothing shown.
    void (*print_prompt)(uint16_t n);
    // Due events with a caller on (0) or not. Default: nothing due.
    void (*run_due_events)(int caller_on);
    // The node queue: 2050 when a message waits for a caller in a room,
    // 0 or 1 otherwise. Default 1 (no queue).
    int (*poll_node_queue)();
    // ANSI music on the local speaker. Default: silence.
    void (*play_music)(const char* text);
    // DOS path of name in configured directory dirkind, into dest (82 bytes).
    // Default: an empty path (no such file).
    void (*make_path)(char* dest, int dirkind, const char* name);
};

// The hooks in force. Owners assign single members; a null member means
// the default above.
extern TERMINAL_HOOKS terminal_hooks;

// Puts every hook back to its default (tests).
void reset_terminal_hooks();

// Callers of the hooks: each runs the installed hook or the default.
int call_handle_page_full();
void call_reset_paging();
void call_clear_page_below();
void call_set_color(int n);
int call_logoff_hung_up();
void call_logoff_timed_out();
const char* call_run_display_code(const char* after_fs, const char* end);
int call_highlight_terms(const char* pos, const char* end);
void call_print_prompt(uint16_t n);
void call_run_due_events(int caller_on);
int call_poll_node_queue();
void call_play_music(const char* text);
void call_make_path(char* dest, int dirkind, const char* name);
