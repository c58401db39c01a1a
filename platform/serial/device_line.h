#pragma once
// A host serial device (/dev/ttyS*, /dev/ttyUSB*) through termios, for a real
// modem: raw 8N1 at the set rate, DTR and RTS through TIOCMSET, carrier
// detect through TIOCMGET.
//
// Carrier modes: DCD reads the modem's carrier line.  A pseudo-terminal has
// no modem lines (TIOCMGET fails on it), so PEER takes carrier as "the other
// end still holds the pty open" (poll reports POLLHUP once it has closed):
// a test modem on a socat pty pair drops carrier by closing its end.  ALWAYS
// is a null-modem cable with no carrier wire.

#include "platform/serial/line.h"
#include <cstdint>

constexpr uint8_t CARRIER_DCD = 0;
constexpr uint8_t CARRIER_PEER = 1;
constexpr uint8_t CARRIER_ALWAYS = 2;

struct DEVICESETTINGS {
    char path[128];
    uint8_t carrier_mode;
};

LINE create_device_line(const DEVICESETTINGS* settings);
