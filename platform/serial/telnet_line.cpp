#include "platform/serial/telnet_line.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/serial/telnet_internal.h"

namespace {

TELNETLINE* of(void* ctx) { return static_cast<TELNETLINE*>(ctx); }

uint64_t now_of(TELNETLINE* tl) { return line_clock_now(&tl->settings.clock); }

// How often a node that cannot answer looks whether a caller queues.
constexpr uint64_t BUSY_LOOK_MS = 250;
// How often a line with a caller on it looks at its group's news.
constexpr int32_t GROUP_LOOK_MS = 1000;

bool answering_calls(const TELNETLINE* tl)
{
    return tl->open && tl->program_waiting && (tl->signals & LINE_DTR) && tl->modem.state == VM_ON_HOOK &&
           tl->peer == nullptr && tl->group.listen_fd >= 0;
}

// The queue is looked at only when poll says a connection is there; another
// waiting node may take it first, which leaves accept with nothing.
void take_call(TELNETLINE* tl, uint64_t now)
{
    if (!answering_calls(tl) || !caller_waiting(tl->group.listen_fd)) return;
    int fd = accept_caller(tl->group.listen_fd);
    if (fd < 0) return;
    tl->busy_seen_ms = 0;
    tl->peer = open_peer(fd);
    if (tl->peer != nullptr) modem_call_arrived(tl, now);
}

void send_busy(int fd)
{
    // One short text into an empty socket buffer: it goes out whole or the
    // caller has gone already.
    (void)send(fd, BUSY_TEXT, sizeof BUSY_TEXT - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    close_caller_socket(fd);
}

// A caller that no node has taken for BUSY_GRACE_MS hears that the lines
// are busy, from a node that cannot answer it.
void refuse_when_busy(TELNETLINE* tl, uint64_t now)
{
    if (answering_calls(tl) || tl->group.listen_fd < 0 || now < tl->next_busy_look_ms) return;
    tl->next_busy_look_ms = now + BUSY_LOOK_MS;
    if (!caller_waiting(tl->group.listen_fd)) {
        tl->busy_seen_ms = 0;
        return;
    }
    if (tl->busy_seen_ms == 0) {
        tl->busy_seen_ms = now;
        return;
    }
    if (now - tl->busy_seen_ms < BUSY_GRACE_MS) return;
    tl->busy_seen_ms = 0;
    int fd = accept_caller(tl->group.listen_fd);
    if (fd >= 0) send_busy(fd);
}

// Milliseconds until this node must look at the queue again, -1 = never.
int32_t busy_timeout(const TELNETLINE* tl, uint64_t now)
{
    if (answering_calls(tl) || tl->group.listen_fd < 0) return -1;
    uint64_t due = tl->busy_seen_ms != 0 ? tl->busy_seen_ms + BUSY_GRACE_MS : tl->next_busy_look_ms;
    due = std::max(due, tl->next_busy_look_ms);
    return due > now ? static_cast<int32_t>(std::min<uint64_t>(due - now, 1000)) : 0;
}

// A caller whose unread input fills our buffer is not read any further; a
// look at the socket still tells when it has gone.
bool peer_hung_up(const TELNETPEER* p)
{
    pollfd q{p->fd, POLLRDHUP, 0};
    return poll(&q, 1, 0) > 0 && (q.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

int64_t steady_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A socket found empty is not read again within the same millisecond,
// unless the idle loop has waited on it since: every look at the line (a
// status call per block of output, per key, per timer pass) would
// otherwise cost a read that can only find the same nothing.
void receive_news(TELNETLINE* tl, TELNETPEER* p)
{
    int64_t now = steady_ms();
    if (tl->found_empty_ms == now) return;
    receive_peer(p);
    tl->found_empty_ms = peer_input(p) == 0 && !p->closed ? now : -1;
}

// Everything that happens without being asked: calls arriving, the caller's
// bytes and leaving, rings and the escape guard time.
void tick(TELNETLINE* tl)
{
    if (!tl->open) return;
    uint64_t now = now_of(tl);
    serve_port_group(&tl->group, now);
    take_call(tl, now);
    if (tl->peer != nullptr) {
        TELNETPEER* p = tl->peer;
        if (held_cr_timeout(p, now) == 0) end_held_cr(p);
        if (peer_pending(p) > 0) flush_peer(p);
        receive_news(tl, p);
        if (peer_pending(p) > 0) flush_peer(p);
        if (peer_input(p) >= PEER_IN_CAP && peer_hung_up(p)) p->closed = true;
        if (tl->modem.state == VM_RINGING) clear_peer_input(p);
        if (p->closed) {
            // What the caller sent before leaving is still delivered, ahead
            // of the NO CARRIER.
            if (tl->modem.state == VM_ONLINE) tl->modem.results.append(p->in, p->in_pos, std::string::npos);
            close_peer(p);
            tl->peer = nullptr;
            modem_call_ended(tl);
        }
    }
    modem_tick(tl, now);
    refuse_when_busy(tl, now);
}

int tl_open(void* ctx)
{
    TELNETLINE* tl = of(ctx);
    if (tl->open) return 0;
    uint16_t port = tl->bound_port != 0 ? tl->bound_port : tl->settings.port;
    if (join_port_group(&tl->group, tl->settings.address, port) != 0) return -1;
    tl->bound_port = tl->group.port;
    tl->open = true;
    tl->busy_seen_ms = 0;
    reset_modem(&tl->modem, tl->settings.guard_ms);
    tl->modem.results.clear();
    return 0;
}

void tl_close(void* ctx)
{
    TELNETLINE* tl = of(ctx);
    hang_up_caller(tl);
    leave_port_group(&tl->group);
    tl->modem.state = VM_ON_HOOK;
    tl->modem.results.clear();
    tl->open = false;
}

bool has_input(const TELNETLINE* tl)
{
    return !tl->modem.results.empty() ||
           (tl->modem.state == VM_ONLINE && tl->peer != nullptr && peer_input(tl->peer) > 0);
}

// A reader that takes a byte at a time costs no system call per byte: the
// socket is looked at only when what it gave has been taken.
int tl_read(void* ctx, uint8_t* buf, int count)
{
    TELNETLINE* tl = of(ctx);
    if (!has_input(tl)) tick(tl);
    int done = 0;
    std::string& results = tl->modem.results;
    if (!results.empty()) {
        done = static_cast<int>(std::min<size_t>(results.size(), static_cast<size_t>(count)));
        std::memcpy(buf, results.data(), static_cast<size_t>(done));
        results.erase(0, static_cast<size_t>(done));
    }
    if (tl->modem.state == VM_ONLINE && tl->peer != nullptr && done < count) {
        done += static_cast<int>(take_peer_input(tl->peer, buf + done, static_cast<size_t>(count - done)));
    }
    return done;
}

int tl_write(void* ctx, const uint8_t* buf, int count)
{
    TELNETLINE* tl = of(ctx);
    if (!tl->open || count <= 0) return 0;
    uint64_t now = now_of(tl);
    if (tl->modem.state != VM_ONLINE) {
        modem_command_bytes(tl, buf, static_cast<size_t>(count), now);
        return count;
    }
    if (tl->peer == nullptr) return count;
    flush_peer(tl->peer);
    size_t pending = peer_pending(tl->peer);
    if (pending >= PEER_OUT_CAP) return 0;
    size_t n = std::min(static_cast<size_t>(count), PEER_OUT_CAP - pending);
    modem_online_bytes(tl, buf, n, now);
    flush_peer(tl->peer);
    return static_cast<int>(n);
}

int tl_flush(void* ctx)
{
    TELNETLINE* tl = of(ctx);
    if (tl->peer == nullptr) return 0;
    flush_peer(tl->peer);
    return static_cast<int>(std::min<size_t>(peer_pending(tl->peer), 0x7FFFFFFF));
}

uint8_t tl_get_signals(void* ctx)
{
    TELNETLINE* tl = of(ctx);
    tick(tl);
    uint8_t s = LINE_CTS | LINE_DSR;
    if ((tl->modem.state == VM_ONLINE || tl->modem.state == VM_ONLINE_COMMAND) && tl->peer != nullptr) s |= LINE_DCD;
    if (tl->modem.state == VM_RINGING) s |= LINE_RI;
    return s;
}

void tl_set_signals(void* ctx, uint8_t signals)
{
    TELNETLINE* tl = of(ctx);
    bool dtr_dropped = (tl->signals & LINE_DTR) && !(signals & LINE_DTR);
    tl->signals = signals;
    if (dtr_dropped) modem_dtr_dropped(tl);
}

int tl_set_rate(void*, uint32_t) { return 0; }

void tl_set_flow(void*, int) {}

void tl_set_break(void*, int) {}

void tl_prepare_wait(void* ctx, HOSTWAIT* wait, int want_write)
{
    TELNETLINE* tl = of(ctx);
    tick(tl);
    uint64_t now = now_of(tl);
    merge_wait_timeout(wait, modem_next_timeout(tl, now));
    merge_wait_timeout(wait, busy_timeout(tl, now));
    // A node asking for the listening socket, and the role of handing it out
    // falling free, show on the watch descriptor. During a call the line is
    // also waited on by loops that poll its data alone, so a look once a
    // second finds them there.
    wait->watch_fd = port_group_watch_fd(&tl->group);
    merge_wait_timeout(wait, port_group_timeout(&tl->group, now));
    if (tl->peer != nullptr) merge_wait_timeout(wait, GROUP_LOOK_MS);
    if (tl->peer != nullptr) merge_wait_timeout(wait, held_cr_timeout(tl->peer, now));
    if (has_input(tl)) merge_wait_timeout(wait, 0);
    if (tl->peer != nullptr) {
        wait->fd = tl->peer->fd;
        wait->events = 0;
        if (peer_input(tl->peer) < PEER_IN_CAP && peer_pending(tl->peer) < PEER_OUT_CAP) wait->events |= POLLIN;
        if (peer_pending(tl->peer) > 0 || want_write) wait->events |= POLLOUT;
    } else if (answering_calls(tl)) {
        wait->fd = tl->group.listen_fd;
        wait->events = POLLIN;
    }
    // What arrives from now on is found by the first look after the wait.
    tl->found_empty_ms = -1;
}

void tl_destroy(void* ctx)
{
    tl_close(ctx);
    delete of(ctx);
}

const LINEOPS TELNET_OPS = {
    .open = tl_open,
    .close = tl_close,
    .read = tl_read,
    .write = tl_write,
    .flush = tl_flush,
    .get_signals = tl_get_signals,
    .set_signals = tl_set_signals,
    .set_rate = tl_set_rate,
    .set_flow = tl_set_flow,
    .set_break = tl_set_break,
    .prepare_wait = tl_prepare_wait,
    .destroy = tl_destroy,
};

}  // namespace

void hang_up_caller(TELNETLINE* tl)
{
    if (tl->peer == nullptr) return;
    end_held_cr(tl->peer);
    flush_peer(tl->peer);
    close_peer(tl->peer);
    tl->peer = nullptr;
}

void default_telnet_settings(TELNETSETTINGS* s)
{
    *s = TELNETSETTINGS{};
    std::strcpy(s->address, "127.0.0.1");
    s->port = 0;
    s->connect_rate = 38400;
    s->ec_text[0] = '\0';
    s->ring_interval_ms = 6000;
    s->guard_ms = 1000;
}

LINE create_telnet_line(const TELNETSETTINGS* settings)
{
    if (settings == nullptr || std::memchr(settings->address, '\0', sizeof settings->address) == nullptr) return LINE{};
    PORTGROUP probe;
    if (join_port_group(&probe, settings->address, 0) != 0) return LINE{};
    leave_port_group(&probe);
    TELNETLINE* tl = new TELNETLINE;
    tl->settings = *settings;
    tl->settings.ec_text[sizeof tl->settings.ec_text - 1] = '\0';
    if (tl->settings.ring_interval_ms == 0) tl->settings.ring_interval_ms = 6000;
    reset_modem(&tl->modem, tl->settings.guard_ms);
    return LINE{&TELNET_OPS, tl};
}

bool is_telnet_line(const LINE* line) { return line != nullptr && line->ops == &TELNET_OPS; }

bool set_telnet_line_waiting(LINE* line, bool waiting)
{
    if (line == nullptr || line->ops != &TELNET_OPS) return false;
    TELNETLINE* tl = of(line->ctx);
    bool was = tl->program_waiting;
    tl->program_waiting = waiting;
    if (waiting) tl->busy_seen_ms = 0;
    return was;
}

uint16_t telnet_line_port(const LINE* line)
{
    if (line == nullptr || line->ops != &TELNET_OPS) return 0;
    return of(line->ctx)->bound_port;
}

uint8_t telnet_line_modes(const LINE* line)
{
    if (line == nullptr || line->ops != &TELNET_OPS || of(line->ctx)->peer == nullptr) return 0;
    const TELNETPEER* p = of(line->ctx)->peer;
    return static_cast<uint8_t>((p->peer_binary ? TELNET_BINARY_IN : 0) | (p->our_binary ? TELNET_BINARY_OUT : 0));
}
