/*
 * Keeps the one table of calls in force. It starts as a table of stubs with every member filled,
 * so calls made before the install need no null check.
 */
#include "platform/context/console_link.h"

namespace {

void no_print(const char*, int) {}
int no_key_waiting() { return 0; }
int no_key() { return -1; }
void no_window_text(const char*, WINDOW*) {}
void no_mouse() {}
int64_t no_due_work() { return -1; }
void nothing_held() {}

constexpr CONSOLELINK ABSENT = {
    .print = no_print,
    .is_key_waiting = no_key_waiting,
    .get_char = no_key,
    .local_key_ready = no_key_waiting,
    .read_local_key = no_key,
    .read_line_byte = no_key,
    .write_local_text = no_window_text,
    .hide_mouse = no_mouse,
    .show_mouse = no_mouse,
    .run_due_work = no_due_work,
    .flush_output = nothing_held,
};

CONSOLELINK installed = ABSENT;

}  // namespace

const CONSOLELINK CONSOLELINK_ABSENT = ABSENT;

const CONSOLELINK& console_link() { return installed; }
// Copies the members, so link need not outlive the call, and a reference got earlier from
// console_link() sees the new ones.
void install_console_link(const CONSOLELINK& link) { installed = link; }
