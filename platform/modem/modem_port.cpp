/*
 * Drives the configured port through FOSSIL calls: opening, closing, choosing the rate and pacing
 * waits. fossil_raw reads the port from CONFIG on each call. Pauses run through modem_idle, which
 * sleeps briefly and then services the driver.
 */
#include "platform/host/host_clock.h"
#include "platform/links/line_port.h"
#include "platform/modem/modem.h"
#include "platform/modem/modem_internal.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/terminal/outstate.h"

namespace {

constexpr int32_t IDLE_STEP_MS = 5;

}  // namespace

FOSSILREGS fossil_raw(uint8_t function, uint8_t al, uint16_t cx, void* buffer)
{
    FOSSILREGS r{};
    r.ax = uint16_t((function << 8) | al);
    r.cx = cx;
    r.dx = run_config().port;
    r.es_di = buffer;
    raise_fossil(&r);
    return r;
}

bool no_modem() { return (run_options().flags & OPTF_NO_MODEM) != 0; }

bool modem_is_virtual() { return line_has_virtual_modem(run_config().port); }

int32_t modem_line_pause(int32_t designed_ms) { return modem_is_virtual() ? 0 : designed_ms; }

// Sleeps through the host clock rather than in poll(): the dialogue waits
// are short and bounded, and a test's manual clock must see the time pass.
void modem_idle(int32_t max_ms)
{
    HOSTWAIT w{-1, 0, -1};
    fossil_prepare_wait(&w);
    // With max_ms 5, a driver timeout of -1 or 20 gives 5 and 2 gives 2; 0 is raised to 1 below,
    // so a wait loop cannot spin.
    int32_t ms = w.timeout_ms < 0 || w.timeout_ms > max_ms ? max_ms : w.timeout_ms;
    host_sleep_ms(ms < 1 ? 1 : ms);
    fossil_service();
}

void modem_pause(int32_t ms)
{
    // The end is fixed up front, so oversleeping in one step shortens the rest; with exact sleeps
    // 12 ms goes as 5, 5 and 2.
    int64_t end = host_monotonic_ms() + ms;
    for (int64_t left = ms; left > 0; left = end - host_monotonic_ms())
        modem_idle(int32_t(left < IDLE_STEP_MS ? left : IDLE_STEP_MS));
}

int16_t open_com_port()
{
    CONFIG& cfg = run_config();
    if (fossil_init(cfg.port) != 0) return -1;
    out_state.port = uint8_t(cfg.port);
    set_port_baud(run_session().connect_rate);
    fossil_raw(0x0F, (cfg.flags & CFGF_CTS_RTS) ? 0x02 : 0x00);
    fossil_raw(0x10, 0x00);
    win_redraw();
    return 0;
}

void close_com_port()
{
    // Must come before fossil_deinit, while the driver can still send what is queued.
    modem_flush_output();
    fossil_deinit();
}

// When this returns 1, set_port_baud ignores the rate it is given and uses baud_rate. An empty
// arq_string locks the port even with both flags clear.
int is_port_locked()
{
    const CONFIG& config = run_config();
    if ((config.flags2 & CFGF2_LOCKED_PORT) && (run_session().mode2 & MODE2_ARQ)) return 1;
    if (config.flags2 & CFGF2_LOCK_NO_ARQ) return 1;
    return config.arq_string[0] == '\0' ? 1 : 0;
}

void set_port_baud(uint32_t rate) { fossil_set_rate(is_port_locked() ? run_config().baud_rate : rate); }

void modem_flush_output()
{
    fossil_raw(0x08, 0);
    modem_pause(modem_line_pause(MODEM_FLUSH_PAUSE_MS));
}
