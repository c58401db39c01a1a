// Which TCP port the line of a serial port listens on, and who called it.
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
