/*
 * Holds the table of functions through which the modem layer reaches the status line, console,
 * keyboard, program exit and output port. The table starts as a copy of the defaults;
 * set_modem_hooks changes it in place and modem_hooks returns a reference to it, so a later
 * install shows through a reference taken earlier. Each slot stays non-null, so callers need no
 * test.
 */
#include "platform/modem/modem_hooks.h"

#include <cstdio>

#include "platform/input/bios_keyboard.h"
#include "platform/screen/window.h"
#include "platform/terminal/outstate.h"

namespace {

void no_status(const char*) {}

// The console's main window is the terminal window (console slot 0).
void write_main_window(const char* text)
{
    if (console_windows[0] >= 0 && win_find(console_windows[0]))
        win_puts(console_windows[0], text);
    else
        std::fputs(text, stderr);
}

void redraw_all() { win_redraw(); }

void echo_in_terminal_window(uint8_t byte, uint8_t attribute)
{
    int id = console_windows[0];
    WINDOW* w = id >= 0 ? win_find(id) : nullptr;
    if (!w) return;
    // The window's own attribute is put back afterwards, so text written later does not take the
    // echo's colour.
    int before = win_get_attr(id);
    win_set_attr(id, attribute);
    win_put_char(w, byte);
    win_set_attr(id, before);
}

// Looks before it reads: an empty buffer gives -1 without calling bios_read_key.
int bios_key() { return bios_key_waiting() ? int(bios_read_key()) : -1; }
void exit_to_stderr(int, const char* text) { std::fputs(text, stderr); }
void set_out_port(uint16_t port) { out_state.port = uint8_t(port); }
void no_log_error(const char*) {}

const MODEMHOOKS DEFAULTS = {no_status, write_main_window, redraw_all,   echo_in_terminal_window,
                             bios_key,  exit_to_stderr,    set_out_port, no_log_error};
MODEMHOOKS current = DEFAULTS;

template <typename F>
void take(F& slot, F given, F fallback)
{
    slot = given ? given : fallback;
}

}  // namespace

void set_modem_hooks(const MODEMHOOKS* hooks)
{
    if (!hooks) {
        current = DEFAULTS;
        return;
    }
    // A null member resets its slot to the default, even if an earlier call had installed a
    // function there.
    take(current.show_wfc_status, hooks->show_wfc_status, DEFAULTS.show_wfc_status);
    take(current.console_write, hooks->console_write, DEFAULTS.console_write);
    take(current.redraw_windows, hooks->redraw_windows, DEFAULTS.redraw_windows);
    take(current.echo_modem_byte, hooks->echo_modem_byte, DEFAULTS.echo_modem_byte);
    take(current.read_local_key, hooks->read_local_key, DEFAULTS.read_local_key);
    take(current.exit_program, hooks->exit_program, DEFAULTS.exit_program);
    take(current.set_output_port, hooks->set_output_port, DEFAULTS.set_output_port);
    take(current.log_file_error, hooks->log_file_error, DEFAULTS.log_file_error);
}

const MODEMHOOKS& modem_hooks() { return current; }
