/*
 * Carries the ZMLINE callbacks over two host descriptors held in a ZMFDLINE. make_fd_line makes
 * both non-blocking and returns a copy of FD_LINE whose ctx points at the caller's ZMFDLINE, which
 * must therefore outlive the line. Reads and writes try the descriptor first and poll only for
 * what is left of a deadline taken on entry.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "files/zmodem/zmodem.h"

namespace {

// A steady clock, so that setting the calendar time cannot stretch or cut a wait.
int64_t monotonic_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int fd_read(void* ctx, uint8_t* buf, int max, int32_t ms)
{
    ZMFDLINE* l = static_cast<ZMFDLINE*>(ctx);
    int64_t end = monotonic_ms() + ms;
    for (;;) {
        ssize_t n = read(l->in_fd, buf, static_cast<size_t>(max));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return ZM_CARRIER;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return ZM_CARRIER;
        int64_t left = end - monotonic_ms();
        if (left <= 0) return 0;
        pollfd p{l->in_fd, POLLIN, 0};
        // A hang-up also wakes poll; the next read then takes any bytes still queued before it
        // meets the end of file.
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno != EINTR) return ZM_CARRIER;
        if (r == 0) return 0;
    }
}

// One deadline covers the whole buffer: with 1000 of 4096 bytes taken, the loop goes on with 3096.
// After ZM_TIMEOUT some bytes may already have left.
int fd_write(void* ctx, const uint8_t* buf, int n, int32_t ms)
{
    ZMFDLINE* l = static_cast<ZMFDLINE*>(ctx);
    int64_t end = monotonic_ms() + ms;
    int done = 0;
    while (done < n) {
        ssize_t w = write(l->out_fd, buf + done, static_cast<size_t>(n - done));
        if (w > 0) {
            done += static_cast<int>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return ZM_CARRIER;
        int64_t left = end - monotonic_ms();
        if (left <= 0) return ZM_TIMEOUT;
        pollfd p{l->out_fd, POLLOUT, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno != EINTR) return ZM_CARRIER;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP))) return ZM_CARRIER;
    }
    return 0;
}

int fd_drain(void*) { return 0; }
void fd_break(void*) {}
void fd_pause(void*, int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void fd_purge(void* ctx)
{
    ZMFDLINE* l = static_cast<ZMFDLINE*>(ctx);
    uint8_t buf[4096];
    // Relies on O_NONBLOCK: the loop ends when nothing waits.
    while (read(l->in_fd, buf, sizeof buf) > 0) {}
}
int64_t fd_now(void*) { return time(nullptr); }

const ZMLINE FD_LINE = {
    .read = fd_read,
    .write = fd_write,
    .drain = fd_drain,
    .send_break = fd_break,
    .pause_ms = fd_pause,
    .purge_input = fd_purge,
    .now_seconds = fd_now,
    .ctx = nullptr,
};

}  // namespace

ZMLINE make_fd_line(ZMFDLINE* fds)
{
    // The machines bound every wait themselves: the descriptors must not
    // block. SIGPIPE is left to the program (a node ignores it).
    fcntl(fds->in_fd, F_SETFL, fcntl(fds->in_fd, F_GETFL) | O_NONBLOCK);
    fcntl(fds->out_fd, F_SETFL, fcntl(fds->out_fd, F_GETFL) | O_NONBLOCK);
    ZMLINE line = FD_LINE;
    line.ctx = fds;
    return line;
}
