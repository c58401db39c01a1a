// Which TCP port the line of a serial port listens on.
#pragma once

#include <cstdint>

// The TCP port the telnet line behind serial port `port` (0 = COM1)
// listens on, through the internal UART driver when it is installed, else
// through the FOSSIL service; 0 when that line is no telnet line.
unsigned telnet_port_of(uint16_t port);
