#pragma once
// Inner parts of the telnet back end, shared by its files only: the framing
// of one connection (telnet_peer.cpp), the listening socket
// (telnet_listener.cpp) and the virtual modem (virtual_modem.cpp), glued
// into a LINE by telnet_line.cpp.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial/telnet_line.h"

struct telnet_t;

// Backlogs of one connection.  A peer that stops reading cannot make us hold
// more than PEER_OUT_CAP: writes are refused and its input is not read (which
// also stops it from provoking endless negotiation answers).
constexpr size_t PEER_OUT_CAP = 256 * 1024;
constexpr size_t PEER_IN_CAP = 64 * 1024;

// Outside binary mode a CR that ends a write waits this long for the next
// byte to show whether NUL must follow it.  The CR itself is sent at once;
// the wait only covers a writer that gives the line one byte at a time (the
// UART model: one character time apart, 200 ms at 50 bit/s).
constexpr uint32_t CR_HOLD_MS = 250;

struct TELNETPEER {
    int fd = -1;
    telnet_t* telnet = nullptr;
    std::string out;  // framed bytes not yet sent, from out_pos on
    size_t out_pos = 0;
    std::string in;  // caller's data with the framing undone, from in_pos on
    size_t in_pos = 0;
    bool peer_binary = false;   // the caller sends binary (it WILL BINARY)
    bool our_binary = false;    // we send binary (it said DO BINARY)
    bool cr_seen = false;       // last NVT byte from the caller was CR
    bool cr_held = false;       // our last NVT byte was a CR still owed its NUL or LF
    uint64_t cr_held_ms = 0;    // when that CR was sent (line clock)
    bool sending_data = false;  // inside send_peer: libtelnet's output is our data
    bool closed = false;        // connection ended (EOF, error, protocol failure)
    // Options we do not offer that the caller asked for and was refused once:
    // its WILL (we said DONT), its DO (we said WONT).
    std::vector<bool> refused_will = std::vector<bool>(256);
    std::vector<bool> refused_do = std::vector<bool>(256);
};

// Takes fd (a connected socket) and starts the negotiation.
TELNETPEER* open_peer(int fd);
void close_peer(TELNETPEER* peer);
// Reads what the socket holds (bounded) and undoes the framing.
void receive_peer(TELNETPEER* peer);
// Frames data for the caller; no check of the backlog here.  now (line
// clock) starts the wait of a CR that ends the data outside binary mode.
void send_peer(TELNETPEER* peer, const uint8_t* data, size_t n, uint64_t now);
// Sends the NUL a held CR is owed; nothing when no CR is held.
void end_held_cr(TELNETPEER* peer);
// Milliseconds until a held CR is due its NUL (0 = now), -1 = none held.
int32_t held_cr_timeout(const TELNETPEER* peer, uint64_t now);
// Sends what the socket takes now.
void flush_peer(TELNETPEER* peer);
inline size_t peer_pending(const TELNETPEER* p) { return p->out.size() - p->out_pos; }
inline size_t peer_input(const TELNETPEER* p) { return p->in.size() - p->in_pos; }
inline void clear_peer_input(TELNETPEER* p)
{
    p->in.clear();
    p->in_pos = 0;
}
// Moves up to max received bytes to buf; returns the count.
size_t take_peer_input(TELNETPEER* peer, uint8_t* buf, size_t max);

// The listening socket a node shares with every other node on its address
// and port (telnet_listener.cpp), and the role of handing it to nodes that
// start later.
struct PORTGROUP {
    char address[64] = {};
    uint16_t port = 0;       // the port bound (known after joining)
    int listen_fd = -1;      // the TCP listener: one accept queue for the group
    int rendezvous_fd = -1;  // where this node hands listen_fd out, -1 = not its role
    // While handing it out: a socket the other holders connect to and wait
    // on, and the connections taken from it (never written to); their close
    // tells the holders the role is free. -1 none.
    int watch_fd = -1;
    std::vector<int> watchers;
    // While another process hands it out: the connection to that one's
    // watch socket, readable once the role may be free, so it is claimed
    // then and not looked for on a timer. -1 when none could be had.
    int holder_fd = -1;
    uint64_t next_claim_ms = 0;
    uint64_t next_serve_ms = 0;  // when the rendezvous is looked at again
};

// Joins the group on address:port (port 0: a port of its own): takes the
// socket from a node already there, else binds it.  0 done, -1 failed.
int join_port_group(PORTGROUP* group, const char* address, uint16_t port);
void leave_port_group(PORTGROUP* group);
// Hands the socket to nodes that ask, and takes that role over when the
// node that had it has gone.  now: the line clock.
void serve_port_group(PORTGROUP* group, uint64_t now);
// What serve_port_group waits for: the descriptor to poll for input (the
// rendezvous while handing the socket out, else the holder's), -1 none.
int port_group_watch_fd(const PORTGROUP* group);
// Milliseconds until serve_port_group must look again without news on that
// descriptor, -1 = not before it has news.
int32_t port_group_timeout(const PORTGROUP* group, uint64_t now);
// A connection waits in the queue (poll says so; nothing is taken).
bool caller_waiting(int listen_fd);
// A new connection or -1 when none waits (another node took it).
int accept_caller(int listen_fd);
// Closes a caller's socket so that what was sent to it arrives whole.
void close_caller_socket(int fd);

enum VMSTATE : uint8_t {
    VM_ON_HOOK,         // command mode, waiting for a call
    VM_RINGING,         // a caller is connected, not answered yet
    VM_ONLINE,          // data passes between program and caller
    VM_ONLINE_COMMAND,  // escaped with +++, the call still up
    VM_OFF_HOOK         // ATH1: busy, no calls taken
};

struct VMODEM {
    VMSTATE state = VM_ON_HOOK;
    bool echo = true;
    bool quiet = false;
    bool verbose = true;
    uint8_t sreg[32] = {};
    std::string results;       // bytes the modem says to the program
    std::string command;       // command line being typed
    std::string last_command;  // for A/
    bool saw_a = false;        // last typed byte was 'A' (for A/)
    uint64_t next_ring_ms = 0;
    uint32_t rings = 0;
    uint64_t last_tx_ms = 0;  // time of the program's last byte while online
    uint64_t plus_ms = 0;     // time of the last escape character
    int plus_count = 0;
};

struct TELNETLINE {
    TELNETSETTINGS settings{};
    bool open = false;
    uint8_t signals = 0;
    PORTGROUP group;
    uint16_t bound_port = 0;
    // The program waits for a call (set_telnet_line_waiting); a connection is
    // taken only then, and only while the modem is on hook with DTR high.
    bool program_waiting = true;
    uint64_t busy_seen_ms = 0;  // since when a caller queues while this node cannot answer; 0 none
    uint64_t next_busy_look_ms = 0;
    TELNETPEER* peer = nullptr;
    VMODEM modem;
    // The caller's socket was found empty at this steady-clock millisecond
    // (-1: not since the idle loop last waited on it).
    int64_t found_empty_ms = -1;
};

// Factory settings; the escape guard time comes from the line's settings.
void reset_modem(VMODEM* m, uint32_t guard_ms);
// Bytes from the program while the modem is in a command state.
void modem_command_bytes(TELNETLINE* tl, const uint8_t* data, size_t n, uint64_t now);
// Bytes from the program while online: watches for the escape sequence.
void modem_online_bytes(TELNETLINE* tl, const uint8_t* data, size_t n, uint64_t now);
// Timed work: rings, auto-answer, the escape guard time.
void modem_tick(TELNETLINE* tl, uint64_t now);
// The connection arrived (RINGING) or ended.
void modem_call_arrived(TELNETLINE* tl, uint64_t now);
void modem_call_ended(TELNETLINE* tl);
// DTR went low: hang up.
void modem_dtr_dropped(TELNETLINE* tl);
// Milliseconds until modem_tick has work, -1 = none.
int32_t modem_next_timeout(const TELNETLINE* tl, uint64_t now);
// Drops the caller's connection (the line keeps listening rules).
void hang_up_caller(TELNETLINE* tl);
