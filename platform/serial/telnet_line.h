#pragma once
// The telnet back end: a TCP listener with a Hayes-style virtual modem in
// front of it.  To the program it looks like a modem on a serial port:
// command mode answers AT lines with "OK", a new connection rings ("RING"),
// ATA answers with "CONNECT <rate><ec_text>", carrier (DCD) is high while the
// caller is connected, "NO CARRIER" follows the caller's leaving, and DTR low
// or ATH hangs up.  On the connection itself: RFC 854 with BINARY, ECHO and
// SUPPRESS-GO-AHEAD offered, IAC doubled and stripped; outside binary a CR
// not followed by LF goes out as CR NUL, and the caller's CR NUL and CR LF
// arrive as CR.
//
// Sharing a port between nodes (processes): the listener is open only while
// the modem is on hook with DTR high and no call is ringing or connected,
// i.e. while the node waits for a call; it is closed the moment a connection
// is taken (and by ATH1, DTR low, close).  Every node binds with
// SO_REUSEPORT, so all waiting nodes listen at once and the kernel hands
// each new connection to one of them; a node in a call does not listen, and
// with no node waiting a caller is refused (the busy signal).  The kernel
// picks the listener by a hash, so a second caller whose connection reached
// a node's queue before that node took its first call is refused as well
// (a busy signal; the caller dials again) unless the host sets
// net.ipv4.tcp_migrate_req = 1, which moves such connections to another
// waiting node when the first one closes its listener.

#include "platform/serial/line.h"
#include "platform/serial/line_clock.h"
#include <cstdint>

struct TELNETSETTINGS {
    char address[64];           // listen address; "127.0.0.1" by default
    uint16_t port;              // TCP port; 0 = any free one (see telnet_line_port)
    uint32_t connect_rate;      // rate in the CONNECT message
    char ec_text[24];           // error-correction text after the rate ("/ARQ")
    uint32_t ring_interval_ms;  // time between RING messages
    uint32_t guard_ms;          // escape guard time around "+++"
    LINECLOCK clock;
};

void default_telnet_settings(TELNETSETTINGS* settings);
// An empty LINE when the settings are unusable (address not numeric).
LINE create_telnet_line(const TELNETSETTINGS* settings);
// Telnet modes of the current call, for diagnostics: the caller sends
// binary (it agreed to WILL BINARY) and we send binary (it said DO BINARY).
constexpr uint8_t TELNET_BINARY_IN = 0x01;
constexpr uint8_t TELNET_BINARY_OUT = 0x02;
uint8_t telnet_line_modes(const LINE* line);

// The TCP port the line listens on (known once it first listened), 0 if none
// or not a telnet line.
uint16_t telnet_line_port(const LINE* line);
