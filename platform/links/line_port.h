// The line behind a serial port, for what only the host's lines know.
#pragma once

#include <cstdint>

// The TCP port the telnet line behind serial port `port` (0 = COM1)
// listens on, through the internal UART driver when it is installed, else
// through the FOSSIL service; 0 when that line is no telnet line.
unsigned telnet_port_of(uint16_t port);

// Tells the telnet line behind `port` whether the program waits for a call
// (it takes a caller from the port's queue only then); nothing for other
// lines. Returns the setting it had (true for other lines).
bool set_line_waiting_for_call(uint16_t port, bool waiting);

// Whether the modem behind `port` is one of this host's own (the telnet
// line's virtual modem, the scripted line of tests): it answers at once and
// needs none of the pauses a real modem needs around its commands.
bool line_has_virtual_modem(uint16_t port);
