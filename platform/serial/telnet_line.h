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
// Sharing a port between nodes (processes): every node on one address and
// port holds the same listening socket, so the port has one queue of
// callers.  A node takes a connection from it only while the program waits
// for a call (set_telnet_line_waiting) and the modem is on hook with DTR
// high; a node that is answering, in a call, hanging up or re-initialising
// takes nothing, and the caller goes to the next node that waits.  When no
// node has taken a caller for BUSY_GRACE_MS, a node that cannot answer takes
// it, sends it BUSY_TEXT and closes the connection: the busy signal.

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

// Whether line is a telnet line.
bool is_telnet_line(const LINE* line);
// Whether the program waits for a call (the default: a line answers as a
// modem on hook does).  Returns the setting it had.
bool set_telnet_line_waiting(LINE* line, bool waiting);

constexpr uint32_t BUSY_GRACE_MS = 2000;
inline constexpr char BUSY_TEXT[] = "\r\nEvery line is busy. Please call again in a few minutes.\r\n";

// The TCP port the line listens on (known once it first listened), 0 if none
// or not a telnet line.
uint16_t telnet_line_port(const LINE* line);
