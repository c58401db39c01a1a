// The host terminal as the console's keyboard and mouse: raw input mode,
// xterm SGR mouse reporting when the terminal offers it, and the terminal put
// back as it was on every way out (normal exit, exit(), SIGINT, SIGTERM,
// SIGHUP, SIGQUIT and the crash signals).
#pragma once

#include <cstdint>

// Takes over the terminal on in_fd (the keyboard) and out_fd (where the mouse
// and restore sequences go). want_mouse 0 keeps the mouse off. Returns 1 when
// in_fd is a terminal and now in raw mode, 0 when it is not a terminal (the
// node runs headless: no local keyboard, no mouse), -1 when the terminal
// could not be set. The keyboard is attached to the BIOS keyboard buffer and
// the mouse driver is told whether reports will come.
int host_console_open(int in_fd, int out_fd, int want_mouse);

// Puts the terminal back (modes, mouse reporting off, then the restore text).
// Safe to call more than once and from a signal handler.
void host_console_restore();

// Bytes written to the terminal after the modes are put back, for instance
// the renderer's "show the cursor, leave the alternate screen"
// (render_restore_text()). At most 127
// bytes are kept; null or "" clears it.
void host_console_set_restore_text(const char* text);

// Whether the terminal named by the TERM value reports the mouse in SGR form.
int host_terminal_offers_mouse(const char* term);
