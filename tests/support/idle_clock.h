// A clock that moves only when the code under test waits: the host clock is
// a manual clock, and the idle loop's poll() finds nothing arriving and
// moves that clock on by the time the loop meant to sleep. The console's
// keyboard is detached and empty, so no key comes from the host either.
#pragma once

#include <poll.h>

#include <ctime>

#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/wait_event.h"

// The clock idle_poll moves; null while no test runs one.
inline MANUALCLOCK* idle_clock = nullptr;

// poll() of the idle loop with nothing arriving. A look that would not
// sleep (timeout 0) or would sleep for ever (negative) still moves the
// clock 1 ms, so a loop that only looks cannot spin at one instant.
inline int idle_poll(pollfd*, nfds_t, int timeout_ms)
{
    if (idle_clock) advance_manual_clock(idle_clock, timeout_ms > 0 ? timeout_ms : 1);
    return 0;
}

// The idle loop's poll() in place of the system's, the rest of the wait
// host the system's.
inline void use_poll(int (*poll)(pollfd*, nfds_t, int))
{
    WAITHOST host = WAITHOST_SYSTEM;
    host.poll = poll;
    install_wait_host(host);
}

// The host clock at start (seconds since 1970) and moved by idle_poll, or
// by a poll of the test's own that calls it.
inline void start_idle_clock(MANUALCLOCK& clock, time_t start, int (*poll)(pollfd*, nfds_t, int) = idle_poll)
{
    install_manual_clock(&clock, start);
    idle_clock = &clock;
    use_poll(poll);
    bios_keyboard_attach(-1);
    bios_flush_keys();
}

// The system's clock and poll() again.
inline void stop_idle_clock()
{
    install_wait_host(WAITHOST_SYSTEM);
    set_host_clock(nullptr);
    idle_clock = nullptr;
}
