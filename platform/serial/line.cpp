/*
 * Holds the line helpers that are more than one forwarded call: tearing a line down, sleeping in
 * poll() until it may move, and reading a millisecond clock.
 */
#include "platform/serial/line.h"

#include <cerrno>
#include <ctime>
#include <poll.h>

#include "platform/serial/line_clock.h"

void destroy_line(LINE* l)
{
    if (l->ops != nullptr) l->ops->destroy(l->ctx);
    l->ops = nullptr;
    l->ctx = nullptr;
}

int wait_line(LINE* l, int want_write, int32_t ms)
{
    HOSTWAIT w{-1, 0, -1};
    line_prepare_wait(l, &w, want_write);
    merge_wait_timeout(&w, ms);
    pollfd p[2];
    nfds_t n = 0;
    if (w.fd >= 0) p[n++] = pollfd{w.fd, w.events, 0};
    if (w.watch_fd >= 0) p[n++] = pollfd{w.watch_fd, POLLIN, 0};
    int rc = poll(p, n, w.timeout_ms);
    // A signal that cuts the sleep short counts as a wake-up, so callers must look at the line
    // again.
    if (rc < 0 && errno != EINTR) return -1;
    return 0;
}

uint64_t line_clock_now(const LINECLOCK* clock)
{
    if (clock != nullptr && clock->now_ms != nullptr) return clock->now_ms(clock->ctx);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}
