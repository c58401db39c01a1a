#pragma once
// What a driver or a line asks the idle loop to poll() for.  The idle loop
// merges these with the keyboard descriptor and sleeps until one is ready or
// timeout_ms passes, then calls the driver's service routine.  A waiter that
// polls only fd still wakes in time for watch_fd's news: a line that names a
// watch_fd keeps a timeout that covers it while a call is on the line.

#include <cstdint>

struct HOSTWAIT {
    int fd;              // descriptor to poll, -1 = none
    int16_t events;      // POLLIN / POLLOUT mask for fd
    int32_t timeout_ms;  // longest sleep before service is needed, -1 = none
    // A second descriptor polled for input: news beside the line's data,
    // such as a node asking for a shared listening socket. -1 = none.
    int watch_fd = -1;
};

// Narrows w to the earlier of its own timeout and ms (-1 = no timeout).
inline void merge_wait_timeout(HOSTWAIT* w, int32_t ms)
{
    if (ms < 0) return;
    if (w->timeout_ms < 0 || ms < w->timeout_ms) w->timeout_ms = ms;
}
