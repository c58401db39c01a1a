#pragma once
// Hands the caller's line to a child program: bytes from the caller (through
// the FOSSIL layer, so telnet framing is already undone) go to child_fd, and
// what the child writes to child_fd goes to the caller through the FOSSIL
// layer (where it is framed again: IAC doubled, CR NUL).  The child sees a
// clean 8-bit line on its standard input and output.
//
// child_fd is the parent's end of a socketpair or pty whose other end is the
// child's stdin/stdout; the parent must have closed its copy of that other
// end so that the child's exit shows as end of file here.

#include <cstdint>

enum RELAYEND : uint8_t {
    RELAY_CHILD_CLOSED,  // the child closed its side (it ended)
    RELAY_CARRIER_LOST,  // the caller is gone
    RELAY_STOPPED,       // stop() asked to end
    RELAY_FAILED         // a host call failed
};

// stop (may be null) is asked on every pass; nonzero ends the relay.  It is
// also asked at least every poll_ms milliseconds.
RELAYEND relay_caller_line(int child_fd, int (*stop)(void* ctx), void* ctx, int poll_ms);
