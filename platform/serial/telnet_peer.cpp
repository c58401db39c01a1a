#include <algorithm>
#include <cerrno>
#include <cstring>
#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/serial/telnet_internal.h"

namespace {

constexpr size_t RECV_CHUNK = 16 * 1024;
constexpr int RECV_ROUNDS = 4;
// What a caller's "Are You There" gets: visible proof that the node lives.
constexpr char AYT_ANSWER[] = "\r\n[Yes]\r\n";

const telnet_telopt_t TELOPTS[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// Outside binary mode the caller's end of line is CR LF or CR NUL, or from
// some clients a lone LF; each arrives as the one CR that the Enter key
// means here.
void take_nvt_data(TELNETPEER* p, const uint8_t* data, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        uint8_t b = data[i];
        if (p->cr_seen) {
            p->cr_seen = false;
            if (b == 0 || b == '\n') continue;
        }
        p->in += static_cast<char>(b == '\n' ? '\r' : b);
        if (b == '\r') p->cr_seen = true;
    }
}

bool is_offered(int telopt)
{
    for (const telnet_telopt_t* t = TELOPTS; t->telopt >= 0; t++)
        if (t->telopt == telopt) return true;
    return false;
}

// A refusal of an option we do not know is sent once per option and way:
// the answer to a request we refused already would change nothing (RFC
// 1143), and a caller repeating it could make us send without end.
bool refusal_sent_before(TELNETPEER* p, const char* bytes, size_t n)
{
    if (n != 3 || uint8_t(bytes[0]) != TELNET_IAC) return false;
    uint8_t verb = uint8_t(bytes[1]);
    uint8_t option = uint8_t(bytes[2]);
    if ((verb != TELNET_DONT && verb != TELNET_WONT) || is_offered(option)) return false;
    std::vector<bool>& sent = verb == TELNET_DONT ? p->refused_will : p->refused_do;
    if (sent[option]) return true;
    sent[option] = true;
    return false;
}

void on_event(telnet_t*, telnet_event_t* ev, void* user)
{
    TELNETPEER* p = static_cast<TELNETPEER*>(user);
    switch (ev->type) {
    case TELNET_EV_DATA:
        if (p->peer_binary)
            p->in.append(ev->data.buffer, ev->data.size);
        else
            take_nvt_data(p, reinterpret_cast<const uint8_t*>(ev->data.buffer), ev->data.size);
        break;
    case TELNET_EV_SEND:
        if (!p->sending_data && refusal_sent_before(p, ev->data.buffer, ev->data.size)) break;
        // Negotiation answers never come between a CR and what ends it.
        if (!p->sending_data) end_held_cr(p);
        p->out.append(ev->data.buffer, ev->data.size);
        break;
    case TELNET_EV_IAC:
        if (ev->iac.cmd == TELNET_AYT && peer_pending(p) < PEER_OUT_CAP) {
            end_held_cr(p);
            p->sending_data = true;
            telnet_send(p->telnet, AYT_ANSWER, sizeof AYT_ANSWER - 1);
            p->sending_data = false;
        }
        break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
        if (ev->neg.telopt == TELNET_TELOPT_BINARY) {
            p->peer_binary = ev->type == TELNET_EV_WILL;
            p->cr_seen = false;
        }
        break;
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
        if (ev->neg.telopt == TELNET_TELOPT_BINARY) {
            // A CR sent in NVT mode is ended in NVT mode.
            end_held_cr(p);
            p->our_binary = ev->type == TELNET_EV_DO;
        }
        break;
    case TELNET_EV_ERROR: p->closed = true; break;
    default: break;
    }
}

}  // namespace

TELNETPEER* open_peer(int fd)
{
    TELNETPEER* p = new TELNETPEER;
    p->fd = fd;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    p->telnet = telnet_init(TELOPTS, on_event, 0, p);
    if (p->telnet == nullptr) {
        close(fd);
        delete p;
        return nullptr;
    }
    telnet_negotiate(p->telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(p->telnet, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(p->telnet, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(p->telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(p->telnet, TELNET_DO, TELNET_TELOPT_BINARY);
    flush_peer(p);
    return p;
}

void close_peer(TELNETPEER* p)
{
    if (p == nullptr) return;
    if (p->telnet != nullptr) telnet_free(p->telnet);
    if (p->fd >= 0) close_caller_socket(p->fd);
    delete p;
}

void receive_peer(TELNETPEER* p)
{
    char chunk[RECV_CHUNK];
    for (int round = 0; round < RECV_ROUNDS && !p->closed; round++) {
        if (peer_input(p) >= PEER_IN_CAP || peer_pending(p) >= PEER_OUT_CAP) return;
        ssize_t got = recv(p->fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0) {
            p->closed = true;
            return;
        }
        if (got < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) p->closed = true;
            return;
        }
        telnet_recv(p->telnet, chunk, static_cast<size_t>(got));
    }
}

namespace {

// What the socket takes of n bytes now, without waiting: 0 when it is full
// or the connection failed (then the peer is closed).
size_t send_some(TELNETPEER* p, const uint8_t* data, size_t n)
{
    for (;;) {
        ssize_t sent = send(p->fd, data, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return static_cast<size_t>(sent);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) p->closed = true;
        return 0;
    }
}

// Data from this size on goes to the socket without a copy in the output
// first; shorter pieces (a prompt, the parts of a text cut at its lone CRs)
// are gathered there and leave in one send.
constexpr size_t DIRECT_SEND_FROM = 4096;

// Data without an IAC byte goes out as it is, without the library's
// byte-by-byte scan for the IAC it would double: a large block to the
// socket at once when nothing waits before it, and what the socket does not
// take into the output.
void send_data(TELNETPEER* p, const uint8_t* data, size_t n)
{
    if (std::memchr(data, 0xFF, n) != nullptr) {
        telnet_send(p->telnet, reinterpret_cast<const char*>(data), n);
        return;
    }
    bool direct = n >= DIRECT_SEND_FROM && peer_pending(p) == 0 && !p->closed;
    size_t sent = direct ? send_some(p, data, n) : 0;
    p->out.append(reinterpret_cast<const char*>(data) + sent, n - sent);
}

// Outside binary mode a CR must be followed by LF or NUL (RFC 854), and
// CR LF must stay CR LF.  A CR that ends the data goes out at once but is
// held: the next data's first byte decides (an LF needs nothing, anything
// else gets the NUL first), or end_held_cr sends the NUL when none comes.
// Where the first CR from `from` that is not followed by LF is (a CR that
// ends the data counts), or n: sixteen bytes at a time, as the CR of
// every CR LF of a text would otherwise stop a byte search.
size_t find_lone_cr(const uint8_t* data, size_t from, size_t n)
{
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; from + 17 <= n; from += 16) {
        __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + 1));
        unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, cr)));
        unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(next, lf)));
        unsigned lone = crs & ~lfs;
        if (lone) return from + static_cast<size_t>(__builtin_ctz(lone));
    }
#endif
    for (; from < n; ++from)
        if (data[from] == '\r' && (from + 1 == n || data[from + 1] != '\n')) return from;
    return n;
}

void send_nvt(TELNETPEER* p, const uint8_t* data, size_t n, uint64_t now)
{
    if (p->cr_held) {
        p->cr_held = false;
        if (data[0] != '\n') telnet_send(p->telnet, "\0", 1);
    }
    // CR LF goes out as it is: the data is cut only at a CR without its LF.
    size_t start = 0;
    for (;;) {
        size_t at = find_lone_cr(data, start, n);
        if (at == n) break;
        send_data(p, data + start, at + 1 - start);
        start = at + 1;
        if (start == n) {
            p->cr_held = true;
            p->cr_held_ms = now;
            return;
        }
        telnet_send(p->telnet, "\0", 1);
    }
    send_data(p, data + start, n - start);
}

}  // namespace

void send_peer(TELNETPEER* p, const uint8_t* data, size_t n, uint64_t now)
{
    if (n == 0) return;
    p->sending_data = true;
    if (p->our_binary)
        send_data(p, data, n);
    else
        send_nvt(p, data, n, now);
    p->sending_data = false;
}

void end_held_cr(TELNETPEER* p)
{
    if (!p->cr_held) return;
    p->cr_held = false;
    telnet_send(p->telnet, "\0", 1);
}

int32_t held_cr_timeout(const TELNETPEER* p, uint64_t now)
{
    if (!p->cr_held) return -1;
    uint64_t due = p->cr_held_ms + CR_HOLD_MS;
    return due > now ? static_cast<int32_t>(due - now) : 0;
}

void flush_peer(TELNETPEER* p)
{
    while (peer_pending(p) > 0 && !p->closed) {
        size_t sent = send_some(p, reinterpret_cast<const uint8_t*>(p->out.data()) + p->out_pos, peer_pending(p));
        if (sent == 0) break;
        p->out_pos += sent;
    }
    if (p->out_pos == p->out.size()) {
        p->out.clear();
        p->out_pos = 0;
    } else if (p->out_pos > PEER_OUT_CAP / 2) {
        p->out.erase(0, p->out_pos);
        p->out_pos = 0;
    }
}

size_t take_peer_input(TELNETPEER* p, uint8_t* buf, size_t max)
{
    size_t n = std::min(peer_input(p), max);
    std::memcpy(buf, p->in.data() + p->in_pos, n);
    p->in_pos += n;
    if (p->in_pos == p->in.size())
        clear_peer_input(p);
    else if (p->in_pos > PEER_IN_CAP) {
        p->in.erase(0, p->in_pos);
        p->in_pos = 0;
    }
    return n;
}
