// The line behind a serial port, for what only the host's lines know: the
// TCP port it listens on, who called it, whether it takes calls now.
#pragma once

#include <cstddef>
#include <cstdint>

// The TCP port the telnet line behind serial port `port` (0 = COM1)
// listens on, through the internal UART driver when it is installed, else
// through the FOSSIL service; 0 when that line is no telnet line.
unsigned telnet_port_of(uint16_t port);

// The caller's network address on the line behind serial port `port`, as
// line_peer_address gives it; -1 (out empty) when the line has none.
int peer_address_of(uint16_t port, char* out, size_t size);

// Tells the telnet line behind `port` whether the program waits for a call
// (it takes a caller from the port's queue only then); nothing for other
// lines. Returns the setting it had (true for other lines).
bool set_line_waiting_for_call(uint16_t port, bool waiting);

// Whether the modem behind `port` is one of this host's own (the telnet
// line's virtual modem, the scripted line of tests): it answers at once and
// needs none of the pauses a real modem needs around its commands.
bool line_has_virtual_modem(uint16_t port);
