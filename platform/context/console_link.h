// Calls of the platform's lower modules (files, windows, the idle loop) up
// into its upper ones (the output engine, the keyboards, the mouse, the
// serial driver, the tone queue). Installed once, whole, at start-up: the
// platform's own table is CONSOLELINK_PLATFORM (platform/links). Until then
// CONSOLELINK_ABSENT answers as a console that is not there: nothing shown,
// no key, no mouse, no due work.
#pragma once

#include <cstdint>

struct WINDOW;

struct CONSOLELINK {
    // Text to the local console and the caller (out_printf). With
    // codes_as_text display codes are shown as text for this one print.
    void (*print)(const char* text, int codes_as_text);
    // A key from the console or the caller waits / the next one.
    int (*is_key_waiting)();
    int (*get_char)();
    // The local keyboard alone: a key waits / the next one.
    int (*local_key_ready)();
    int (*read_local_key)();
    // One byte from the caller's line, waiting for it; -1 when none.
    int (*read_line_byte)();
    // The output engine's local writer: NUL-terminated text into window w
    // through its emulation, LF as CR LF, the cursor placed.
    void (*write_local_text)(const char* text, WINDOW* w);
    // The mouse cursor taken off the screen while it is painted, and back.
    void (*hide_mouse)();
    void (*show_mouse)();
    // The work the main thread does when it is due (the serial driver's
    // bytes, the tone queue); returns the monotonic ms at which it is next
    // due, -1 when nothing is pending.
    int64_t (*run_due_work)();
    // The bytes the output engine holds for the caller handed to the
    // driver; the FOSSIL call layer asks for it before any other call, so
    // held output keeps its order and is out before the program waits.
    void (*flush_output)();
};

// The members by name, in order (the list of what is not built yet).
inline constexpr const char* CONSOLELINK_MEMBERS[] = {
    "print",          "is_key_waiting", "get_char",         "local_key_ready",
    "read_local_key", "read_line_byte", "write_local_text", "hide_mouse",
    "show_mouse",     "run_due_work",   "flush_output"};
static_assert(sizeof(CONSOLELINK) == sizeof CONSOLELINK_MEMBERS / sizeof CONSOLELINK_MEMBERS[0] * sizeof(void (*)()));

extern const CONSOLELINK CONSOLELINK_ABSENT;

const CONSOLELINK& console_link();
// Replaces the whole table.
void install_console_link(const CONSOLELINK& link);
