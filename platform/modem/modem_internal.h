#pragma once
// Shared by the modem layer's files: raw FOSSIL calls on the configured
// port, configured strings with a forced terminator, and the wait step.

#include <cstddef>
#include <cstdint>

#include "platform/context/run_records.h"
#include "platform/serial/fossil_driver.h"

// A FOSSIL function the call layer does not wrap, on port of CONFIG.
FOSSILREGS fossil_raw(uint8_t function, uint8_t al, uint16_t cx = 0, void* buffer = nullptr);

// A configured text field copied with a terminator (fields may be full).
template <size_t N>
void copy_config_text(char (&out)[N + 1], const char (&field)[N])
{
    size_t i = 0;
    for (; i < N && field[i]; i++) out[i] = field[i];
    out[i] = '\0';
}

// One pass of a wait loop: sleep until the driver may have progress (at
// most max_ms), then let it move bytes.
void modem_idle(int32_t max_ms = 5);

// A pause during which the serial driver keeps moving bytes, as its
// interrupts did on the PC: a guard time before "+++" is only a guard time
// when the bytes queued before it have really left meanwhile.
void modem_pause(int32_t ms);

bool no_modem();  // run option -K

// The modem's notices in the console's main window (the terminal window,
// standard error while it is not open), a byte from the modem echoed there
// in a colour, and the sysop's Q on the local keyboard, which gives up a
// wait for the modem (true when one was typed; it is taken, every other key
// stays for the screen the sysop typed it at).
void write_modem_console(const char* text);
void echo_modem_byte(uint8_t byte, uint8_t attribute);
bool take_modem_quit_key();
