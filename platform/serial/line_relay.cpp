/*
 * Runs a loop that carries bytes both ways between a child's descriptor and the FOSSIL layer, with
 * one block buffer for each direction. Each pass checks the stop callback and the carrier, sleeps
 * in poll() on both descriptors, lets the FOSSIL driver do its work, and then moves what it can. A
 * buffer is refilled only once it is empty, so a slow receiver holds back its sender and bytes
 * keep their order.
 */
#include "platform/serial/line_relay.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/serial/fossil.h"

namespace {

constexpr uint16_t RELAY_BLOCK = 4096;

// Bytes from pos up to len are still to be passed on; pos == len means empty.
struct RELAYBUF {
    uint8_t data[RELAY_BLOCK];
    uint16_t len = 0;
    uint16_t pos = 0;
};

// Child -> caller.  Returns false when the child side has closed.
bool move_from_child(int fd, RELAYBUF* b, bool readable)
{
    if (b->pos == b->len && readable) {
        ssize_t got = read(fd, b->data, sizeof b->data);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) return false;
        b->len = got > 0 ? static_cast<uint16_t>(got) : 0;
        b->pos = 0;
    }
    // The FOSSIL side may take only part. If it accepts 100 of 300 bytes, pos becomes 100 and the
    // next pass offers the other 200.
    if (b->pos < b->len) b->pos = static_cast<uint16_t>(b->pos + fossil_write_block(b->data + b->pos, b->len - b->pos));
    return true;
}

// Caller -> child.  Returns false when the child side has closed.
bool move_to_child(int fd, RELAYBUF* b)
{
    if (b->pos == b->len) {
        b->len = fossil_read_block(b->data, sizeof b->data);
        b->pos = 0;
    }
    if (b->pos < b->len) {
        ssize_t put = write(fd, b->data + b->pos, b->len - b->pos);
        if (put < 0 && errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK) return false;
        if (put > 0) b->pos = static_cast<uint16_t>(b->pos + put);
    }
    return true;
}

// The child has ended: what it wrote last still goes to the caller, as long
// as the caller is there and the line keeps taking it.
void deliver_rest(RELAYBUF* b, int poll_ms)
{
    int idle_rounds = 0;
    while (b->pos < b->len && !fossil_no_carrier() && idle_rounds < 50) {
        uint16_t took = fossil_write_block(b->data + b->pos, b->len - b->pos);
        b->pos = static_cast<uint16_t>(b->pos + took);
        if (took > 0) {
            idle_rounds = 0;
            continue;
        }
        idle_rounds++;
        HOSTWAIT w{-1, 0, -1};
        fossil_prepare_wait(&w);
        merge_wait_timeout(&w, poll_ms);
        pollfd p{w.fd, static_cast<short>(w.events | POLLOUT), 0};
        poll(&p, w.fd >= 0 ? 1 : 0, w.timeout_ms);
        fossil_service();
    }
}

}  // namespace

RELAYEND relay_caller_line(int child_fd, int (*stop)(void* ctx), void* ctx, int poll_ms)
{
    RELAYBUF to_caller;
    RELAYBUF to_child;
    for (;;) {
        if (stop != nullptr && stop(ctx)) return RELAY_STOPPED;
        if (fossil_no_carrier()) return RELAY_CARRIER_LOST;
        HOSTWAIT w{-1, 0, -1};
        fossil_prepare_wait(&w);
        merge_wait_timeout(&w, poll_ms);
        short child_events = 0;
        // Input is asked for only when there is room for it; otherwise waiting child data would
        // end every poll() at once.
        if (to_caller.pos == to_caller.len) child_events |= POLLIN;
        if (to_child.pos < to_child.len) child_events |= POLLOUT;
        pollfd p[2] = {{child_fd, child_events, 0}, {w.fd, w.events, 0}};
        int rc = poll(p, w.fd >= 0 ? 2 : 1, w.timeout_ms);
        if (rc < 0 && errno != EINTR) return RELAY_FAILED;
        fossil_service();
        // A hang-up or error counts as readable too, so that read() gets to report the end of the
        // child.
        bool readable = (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        if (!move_from_child(child_fd, &to_caller, readable)) {
            deliver_rest(&to_caller, poll_ms);
            return RELAY_CHILD_CLOSED;
        }
        if (!move_to_child(child_fd, &to_child)) return RELAY_CHILD_CLOSED;
    }
}
