// The Zmodem engine's line on the caller's serial port: block reads and
// writes through the FOSSIL layer, waits in poll() on what the driver asks
// for, and the carrier watched on every pass.
#include "files/transfer/serial_line.h"

#include <poll.h>

#include <algorithm>

#include "platform/context/console_link.h"
#include "platform/context/run_records.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/bios_keys.h"
#include "platform/input/wait_event.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_driver.h"
#include "platform/terminal/terminal.h"

namespace {

// FOSSIL block calls move at most this much at once.
constexpr int BLOCK_MAX = 32768;
// The longest single sleep, so the carrier is looked at now and then.
constexpr int32_t SLICE_MS = 500;

// What a line watches besides the driver (its ctx).
struct SERIALWATCH {
    bool local_esc;
};
SERIALWATCH line_only{false};
SERIALWATCH with_local_esc{true};

// Reads the local keys that wait (the local-key probe sees them) until an
// ESC; the others are dropped. At most a full keyboard buffer per look, so a
// keyboard that keeps reporting a key cannot hold the transfer here.
bool local_esc_pressed()
{
    for (int i = 0; i <= BIOS_KEY_BUFFER && local_key_ready(); ++i)
        if (console_link().read_local_key() == BIOS_KEY_ESC) return true;
    return false;
}

void wait_for_driver(int32_t ms, bool want_write)
{
    HOSTWAIT w{-1, 0, -1};
    fossil_prepare_wait(&w);
    merge_wait_timeout(&w, std::min(ms, SLICE_MS));
    if (w.fd >= 0) {
        pollfd p{w.fd, static_cast<short>(w.events | (want_write ? POLLOUT : 0)), 0};
        wait_host_poll(&p, 1, w.timeout_ms);
    } else {
        host_sleep_ms(w.timeout_ms);
    }
    fossil_service();
}

// The local keyboard is looked at on every pass, before the bytes that
// wait: a receive at full speed always has some, and ESC must stop it too.
int serial_read(void* ctx, uint8_t* buf, int max, int32_t ms)
{
    const SERIALWATCH* watch = static_cast<const SERIALWATCH*>(ctx);
    int64_t end = host_monotonic_ms() + ms;
    for (;;) {
        if (check_carrier()) return ZM_CARRIER;
        if (watch != nullptr && watch->local_esc && local_esc_pressed()) return ZM_ABORTED;
        uint16_t n = fossil_read_block(buf, static_cast<uint16_t>(std::min(max, BLOCK_MAX)));
        if (n > 0) return n;
        int64_t left = end - host_monotonic_ms();
        if (left <= 0) return 0;
        wait_for_driver(static_cast<int32_t>(left), false);
    }
}

int serial_write(void*, const uint8_t* buf, int n, int32_t ms)
{
    int64_t last_progress = host_monotonic_ms();
    int done = 0;
    while (done < n) {
        if (check_carrier()) return ZM_CARRIER;
        uint16_t took = fossil_write_block(buf + done, static_cast<uint16_t>(std::min(n - done, BLOCK_MAX)));
        if (took > 0) {
            done += took;
            last_progress = host_monotonic_ms();
            continue;
        }
        int64_t left = last_progress + ms - host_monotonic_ms();
        if (left <= 0) return ZM_TIMEOUT;
        wait_for_driver(static_cast<int32_t>(left), true);
    }
    return 0;
}

int serial_drain(void*)
{
    FOSSILREGS regs = {};
    regs.ax = 0x0800;
    regs.dx = fossil_port();
    raise_fossil(&regs);
    return check_carrier() ? ZM_CARRIER : 0;
}

void serial_break(void*) { fossil_send_break(); }
void serial_pause(void*, int32_t ms) { host_sleep_ms(ms); }
void serial_purge(void*) { fossil_purge_input(); }
int64_t serial_now(void*) { return host_now(); }

constexpr ZMLINE serial_line(SERIALWATCH* watch)
{
    return {
        .read = serial_read,
        .write = serial_write,
        .drain = serial_drain,
        .send_break = serial_break,
        .pause_ms = serial_pause,
        .purge_input = serial_purge,
        .now_seconds = serial_now,
        .ctx = watch,
    };
}

}  // namespace

const ZMLINE ZMLINE_SERIAL = serial_line(&line_only);
const ZMLINE ZMLINE_SERIAL_LOCAL_ESC = serial_line(&with_local_esc);
