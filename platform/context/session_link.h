// The running session as the platform sees it: the calls the platform makes
// up into the program that runs on it. The program installs the whole table
// once at start-up; until then SESSIONLINK_ABSENT answers for a platform that
// runs on its own (tools, the platform's own tests): nothing is shown, no
// code or prompt is known, and the end of the program is a plain exit.
#pragma once

#include <cstdint>

struct SESSIONLINK {
    // The program's exit path: closes down, shows the text, ends the process
    // with the errorlevel. Never returns. Absent: the text on standard error
    // and exit with the errorlevel.
    void (*exit_program)(int errorlevel, const char* text);

    // ---- what the terminal needs ----
    // Page full: the more prompt or a listing's own page handler. Returns 0.
    // Absent: 0, output goes on.
    int (*handle_page_full)();
    // Recompute the page length from the caller's settings. Absent: nothing.
    void (*reset_paging)();
    // Clear the caller's terminal below its kept rows. Absent: nothing.
    void (*clear_page_below)();
    // Output colour n (0..28) of the configuration's colour table. Absent:
    // nothing.
    void (*set_color)(int n);
    // Carrier lost: the call ends ("HUNG UP"); 1 when the call ended. Absent:
    // the call is only marked ended (logged_off), 1.
    int (*logoff_hung_up)();
    // Inactivity time-out: the call ends ("TIMED OUT"). Absent: marked ended.
    void (*logoff_timed_out)();
    // A display code: after_fs points at the code character, end past the
    // text. Returns the code's last character, or after_fs - 1 (the FS) when
    // it is no code. Absent: no code is known.
    const char* (*run_display_code)(const char* after_fs, const char* end);
    // Search-term highlighting: prints a term that starts at pos and returns
    // its length, else 0. Absent: 0.
    int (*highlight_terms)(const char* pos, const char* end);
    // Prompt number n of the prompt store. Absent: nothing shown.
    int (*print_prompt)(uint16_t n);
    // DOS path of name in configured directory dirkind into dest (82 bytes).
    // Absent: an empty path (no such file).
    void (*make_path)(char* dest, int dirkind, const char* name);
    // Due events, with a caller on (1) or not (0), once a second while the
    // node waits for a key. Absent: nothing is due.
    void (*run_due_events)(int caller_on);
    // This node's queue, once a second while a caller waits at a key:
    // 2050 when a message waits for a caller in a room, else 0 or 1.
    // Absent: 1 (no queue).
    int (*poll_node_queue)();

    // ---- what the file layer, the modem and the console need ----
    // Publishes the node's activity to the other nodes; text is null or a
    // short status text. Absent: nothing.
    void (*set_node_status)(int16_t code, const char* text);
    // A text on the waiting-for-call status line. Absent: nothing.
    void (*show_wfc_status)(const char* text);
    // A write to a log file failed: an entry in the error log. Absent:
    // nothing.
    void (*log_file_error)(const char* file_name, int error_number);
    // The sysop's window keys, for an active window without a handler.
    // Returns the key when it was not used. Absent: the key back.
    int (*window_key)(int key);
    // The screen blanker's window handler; gets EVT_INIT to open it.
    // Absent: no blanker opens (returns EVT_NONE).
    int (*blanker_msg)(int event);
    // "Editor's text" and "Editor's data" colours of the configuration
    // replace the given window attributes. Absent: they stay.
    void (*label_colors)(uint8_t* text_attr, uint8_t* data_attr);
};

// The members by name, in order (the list of what is not built yet).
inline constexpr const char* SESSIONLINK_MEMBERS[] = {
    "exit_program",   "handle_page_full", "reset_paging",     "clear_page_below", "set_color",
    "logoff_hung_up", "logoff_timed_out", "run_display_code", "highlight_terms",  "print_prompt",
    "make_path",      "run_due_events",   "poll_node_queue",  "set_node_status",  "show_wfc_status",
    "log_file_error", "window_key",       "blanker_msg",      "label_colors"};
static_assert(sizeof(SESSIONLINK) == sizeof SESSIONLINK_MEMBERS / sizeof SESSIONLINK_MEMBERS[0] * sizeof(void (*)()));

extern const SESSIONLINK SESSIONLINK_ABSENT;

// The table in force; SESSIONLINK_ABSENT until install_session_link.
const SESSIONLINK& session_link();
// Replaces the whole table.
void install_session_link(const SESSIONLINK& link);
