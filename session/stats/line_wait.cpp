/*
 * Builds a poll set from the keyboard and whatever descriptor the serial driver names, sleeps up
 * to the merged timeout, then services the driver; a negative descriptor is left out of the set.
 */
#include "session/stats/line_wait.h"

#include <poll.h>

#include "platform/input/bios_keyboard.h"
#include "platform/input/wait_event.h"
#include "platform/serial/fossil.h"

void wait_line_or_key(int32_t ms)
{
    pollfd fds[2];
    nfds_t n = 0;
    int keyboard = bios_keyboard_fd();
    if (keyboard >= 0) fds[n++] = pollfd{keyboard, POLLIN, 0};
    HOSTWAIT w{-1, 0, -1};
    fossil_prepare_wait(&w);
    if (w.fd >= 0) fds[n++] = pollfd{w.fd, w.events, 0};
    merge_wait_timeout(&w, ms);
    int timeout = w.timeout_ms < 0 ? ms : w.timeout_ms;
    wait_host_poll(fds, n, timeout);
    fossil_service();
}
