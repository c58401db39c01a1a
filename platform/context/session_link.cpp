/*
 * Keeps the one table through which the platform calls the program, filled at first with stubs
 * that let the platform run alone. Most stubs do nothing or give a neutral answer; the two logoff
 * stubs set logged_off in the session record, which is what the platform's input loops test to
 * stop.
 */
#include "platform/context/session_link.h"

#include <cstdio>
#include <cstdlib>

#include "platform/context/run_records.h"

namespace {

// Event value of "nothing happened" (the window library's EVT_NONE).
constexpr int NO_EVENT = 1025;

[[noreturn]] void plain_exit(int errorlevel, const char* text)
{
    // text may be null, for an exit without a message.
    if (text) std::fputs(text, stderr);
    std::exit(errorlevel);
}

int page_goes_on() { return 0; }
void nothing() {}
void no_color(int) {}
int mark_hung_up()
{
    // Goes through run_session(), so the mark lands in the program's record once that is
    // installed.
    run_session().logged_off = 1;
    return 1;
}
void mark_timed_out() { run_session().logged_off = 1; }
// Stepping back to the FS tells the caller that no code was consumed.
const char* no_display_code(const char* after_fs, const char*) { return after_fs - 1; }
int no_highlight(const char*, const char*) { return 0; }
int no_prompt(uint16_t) { return -1; }
// Writes only the terminator, so the size of dest does not matter here.
void no_path(char* dest, int, const char*) { dest[0] = '\0'; }
void nothing_due(int) {}
int no_queue() { return 1; }
void no_node_status(int16_t, const char*) {}
void no_status_line(const char*) {}
void no_error_log(const char*, int) {}
int key_unused(int key) { return key; }
int no_blanker(int) { return NO_EVENT; }
void window_colors(uint8_t*, uint8_t*) {}

// Constant, so every table below is in place before any code runs.
constexpr SESSIONLINK ABSENT = {
    .exit_program = plain_exit,
    .handle_page_full = page_goes_on,
    .reset_paging = nothing,
    .clear_page_below = nothing,
    .set_color = no_color,
    .logoff_hung_up = mark_hung_up,
    .logoff_timed_out = mark_timed_out,
    .run_display_code = no_display_code,
    .highlight_terms = no_highlight,
    .print_prompt = no_prompt,
    .make_path = no_path,
    .run_due_events = nothing_due,
    .poll_node_queue = no_queue,
    .set_node_status = no_node_status,
    .show_wfc_status = no_status_line,
    .log_file_error = no_error_log,
    .window_key = key_unused,
    .blanker_msg = no_blanker,
    .label_colors = window_colors,
};

SESSIONLINK installed = ABSENT;

}  // namespace

const SESSIONLINK SESSIONLINK_ABSENT = ABSENT;

const SESSIONLINK& session_link() { return installed; }
// A copy by value: link may be a temporary, and references handed out earlier show the new table.
void install_session_link(const SESSIONLINK& link) { installed = link; }
