#pragma once
// What the modem layer needs from layers above it or not built yet.  The
// owning layers install their functions at start-up; a null member means the
// default given beside it.

#include <cstdint>

struct MODEMHOOKS {
    // Text on the waiting-for-call status line (show_wfc_status).  Default:
    // nothing shown.
    void (*show_wfc_status)(const char* text);
    // Text written in the console's main window.  Default: the terminal
    // window (console slot 0), standard error while it is not open.
    void (*console_write)(const char* text);
    // Redraw every console window after the port opened.  Default:
    // win_redraw.
    void (*redraw_windows)();
    // A byte from the modem shown in the terminal window with a colour
    // attribute.  Default: into console slot 0's window when it is open.
    void (*echo_modem_byte)(uint8_t byte, uint8_t attribute);
    // A key from the local keyboard, or -1 when none waits.  Default: the
    // BIOS keyboard buffer.
    int (*read_local_key)();
    // End the program (exit_program).  Default: the text goes to standard
    // error and the caller returns.
    void (*exit_program)(int errorlevel, const char* text);
    // The output engine's port (port of OUTSTATE).  Default: out_state.port.
    void (*set_output_port)(uint16_t port);
    // A write to modem.log failed (log_file_error).  Default: nothing more
    // than closing the log.
    void (*log_file_error)(const char* what);
};

// Installs hooks (null members keep their defaults); null restores all.
void set_modem_hooks(const MODEMHOOKS* hooks);
const MODEMHOOKS& modem_hooks();
