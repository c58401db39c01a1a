#include "platform/serial/fossil.h"

#include <poll.h>

namespace {

uint16_t port;
FOSSILINFO info;
LOCALKEYPROBE key_probe;

FOSSILREGS make_regs(uint8_t function, uint8_t al)
{
    FOSSILREGS r{};
    r.ax = static_cast<uint16_t>((function << 8) | al);
    r.dx = port;
    return r;
}

uint16_t call(uint8_t function, uint8_t al)
{
    FOSSILREGS r = make_regs(function, al);
    raise_fossil(&r);
    return r.ax;
}

uint16_t status() { return call(0x03, 0); }

}  // namespace

uint16_t fossil_port() { return port; }

int fossil_init(uint16_t number)
{
    port = number;
    if (call(0x04, 0) != FOSSIL_SIGNATURE) return 1;
    call(0x10, 0);
    return 0;
}

void fossil_deinit() { call(0x05, 0); }

FOSSILRATE fossil_rate_code(uint32_t rate)
{
    // AL bits 7-5 carry the rate code, bits 4-0 are 00011b (8N1).
    if (rate <= 300) return {0x43, 0, false};
    if (rate <= 600) return {0x63, static_cast<uint16_t>(rate / 300), true};
    if (rate <= 1200) return {0x83, 0, false};
    if (rate <= 2400) return {0xA3, 0, false};
    if (rate <= 4800) return {0xC3, 0, false};
    if (rate <= 9600) return {0xE3, 0, false};
    if (rate <= 19200) return {0x03, 0, false};
    if (rate <= 38400) return {0x23, 0, false};
    if (rate <= 57600) return {0x63, static_cast<uint16_t>(rate / 300), true};
    return {0x63, 384, true};
}

uint16_t fossil_set_rate(uint32_t rate)
{
    FOSSILRATE code = fossil_rate_code(rate);
    FOSSILREGS r = make_regs(0x00, code.al);
    if (code.has_bx) r.bx = code.bx;
    raise_fossil(&r);
    return r.ax;
}

uint16_t fossil_send_wait(uint8_t byte) { return call(0x01, byte); }

uint16_t fossil_recv_wait() { return call(0x02, 0) & 0x00FF; }

uint16_t fossil_char_ready() { return (status() & FOSSIL_ST_RX_READY) ? 0x0101 : 0; }

uint16_t fossil_no_carrier() { return (status() & FOSSIL_ST_DCD) ? 0 : 0x4000; }

uint16_t fossil_out_empty() { return (status() & FOSSIL_ST_TX_EMPTY) ? 0x40 : 0; }

uint16_t fossil_peek() { return call(0x0C, 0); }

uint16_t fossil_read_block(void* buffer, uint16_t count)
{
    FOSSILREGS r = make_regs(0x18, 0);
    r.cx = count;
    r.es_di = buffer;
    raise_fossil(&r);
    return r.ax;
}

uint16_t fossil_write_block(const void* buffer, uint16_t count)
{
    FOSSILREGS r = make_regs(0x19, 0);
    r.cx = count;
    // Function 19h only reads the buffer.
    r.es_di = const_cast<void*>(buffer);
    raise_fossil(&r);
    return r.ax;
}

void fossil_purge_input() { call(0x0A, 0); }

void fossil_purge_output() { call(0x09, 0); }

// The pause after a DTR change was 65,535 empty loop iterations, a few
// milliseconds on the machines of the time; nothing is kept of it here.
void fossil_lower_dtr() { call(0x06, 0); }

void fossil_raise_dtr() { call(0x06, 1); }

uint16_t fossil_input_count()
{
    FOSSILREGS r = make_regs(0x1B, 0);
    r.cx = sizeof(FOSSILINFO);
    r.es_di = &info;
    raise_fossil(&r);
    return static_cast<uint16_t>(info.rx_size - info.rx_free);
}

int local_key_ready() { return key_probe != nullptr && key_probe() ? 1 : 0; }

void set_local_key_probe(LOCALKEYPROBE probe) { key_probe = probe; }

void fossil_prepare_wait(HOSTWAIT* wait)
{
    wait->fd = -1;
    wait->events = 0;
    wait->timeout_ms = -1;
    wait->watch_fd = -1;
    FOSSILVECTOR v = get_fossil_vector();
    if (v.entry != nullptr && v.prepare_wait != nullptr) v.prepare_wait(v.driver, wait);
}

void fossil_service()
{
    FOSSILVECTOR v = get_fossil_vector();
    if (v.entry != nullptr && v.service != nullptr) v.service(v.driver);
}

namespace {

// Brings one registration in step: the old descriptor goes when it or its
// events changed, the new one comes (or is renewed: the loop drops a
// descriptor that poll found closed, and a line that got the same number
// again must be waited on all the same).
void sync_one(int* fd, int16_t* events, int want_fd, int16_t want_events, int (*add_fd)(int fd, short events),
              void (*remove_fd)(int fd))
{
    if (want_fd != *fd || want_events != *events) {
        if (*fd >= 0 && remove_fd != nullptr) remove_fd(*fd);
        *fd = -1;
        *events = 0;
        if (want_fd >= 0 && add_fd != nullptr && add_fd(want_fd, want_events) == 0) {
            *fd = want_fd;
            *events = want_events;
        }
    } else if (*fd >= 0 && add_fd != nullptr) {
        add_fd(*fd, *events);
    }
}

}  // namespace

int64_t sync_fossil_wait(FOSSILWAITSYNC* state, int (*add_fd)(int fd, short events), void (*remove_fd)(int fd),
                         int64_t now_ms)
{
    HOSTWAIT w{-1, 0, -1};
    fossil_prepare_wait(&w);
    // Both old registrations go before either new one comes: a number the
    // one gave up may be the other's now.
    int16_t watch_events = state->watch_fd >= 0 ? POLLIN : 0;
    int16_t want_watch_events = w.watch_fd >= 0 ? POLLIN : 0;
    if (state->watch_fd != w.watch_fd && state->watch_fd >= 0 && remove_fd != nullptr) {
        remove_fd(state->watch_fd);
        state->watch_fd = -1;
        watch_events = 0;
    }
    sync_one(&state->fd, &state->events, w.fd, w.events, add_fd, remove_fd);
    sync_one(&state->watch_fd, &watch_events, w.watch_fd, want_watch_events, add_fd, remove_fd);
    return w.timeout_ms < 0 ? -1 : now_ms + w.timeout_ms;
}
