#include "platform/modem/modem_hooks.h"

#include <cstdio>

namespace {

void no_status(const char*) {}
void console_to_stderr(const char* text) { std::fputs(text, stderr); }
void no_redraw() {}
void no_echo(uint8_t, uint8_t) {}
int no_key() { return -1; }
void exit_to_stderr(int, const char* text) { std::fputs(text, stderr); }
void no_output_port(uint16_t) {}
void no_log_error(const char*) {}

const MODEMHOOKS DEFAULTS = {no_status, console_to_stderr, no_redraw, no_echo,
                             no_key, exit_to_stderr, no_output_port, no_log_error};
MODEMHOOKS current = DEFAULTS;

template <typename F>
void take(F& slot, F given, F fallback)
{
    slot = given ? given : fallback;
}

} // namespace

void set_modem_hooks(const MODEMHOOKS* hooks)
{
    if (!hooks) {
        current = DEFAULTS;
        return;
    }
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
