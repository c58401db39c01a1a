/*
 * Sends every request for time or sleep through one current table of function pointers, either the
 * system's or a manual one driven by a counter. The table's ctx is handed back on each call, which
 * is how the manual functions reach their MANUALCLOCK.
 */
#include "platform/host/host_clock.h"

#include <cerrno>

namespace {

time_t system_now(void*) { return time(nullptr); }

int64_t system_monotonic_ms(void*)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void system_sleep_ms(void*, int32_t ms)
{
    if (ms <= 0) return;
    // nanosleep needs the nanoseconds below one second, so 1500 ms becomes 1 s and 500,000,000 ns.
    timespec left{ms / 1000, long(ms % 1000) * 1000000L};
    // An interrupted nanosleep writes the unslept time back into left, so the loop resumes the
    // pause instead of starting it over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

const HOSTCLOCK SYSTEM_CLOCK = {
    .now = system_now, .monotonic_ms = system_monotonic_ms, .sleep_ms = system_sleep_ms, .ctx = nullptr};
const HOSTCLOCK* current_clock = &SYSTEM_CLOCK;

MANUALCLOCK* as_manual(void* ctx) { return static_cast<MANUALCLOCK*>(ctx); }

time_t manual_now(void* ctx)
{
    MANUALCLOCK* c = as_manual(ctx);
    // Whole seconds only: at monotonic 2500 the wall clock reads wall_start + 2.
    return c->wall_start + time_t(c->monotonic / 1000);
}

int64_t manual_monotonic_ms(void* ctx) { return as_manual(ctx)->monotonic; }

void manual_sleep_ms(void* ctx, int32_t ms)
{
    MANUALCLOCK* c = as_manual(ctx);
    c->sleep_calls++;
    if (ms > 0) {
        c->monotonic += ms;
        c->slept_ms += ms;
    }
    // Runs even when ms is 0 or less and time has not moved.
    if (c->on_sleep) c->on_sleep(c, c->user);
}

// One installed manual clock at a time; its HOSTCLOCK lives here.
HOSTCLOCK manual_table = {
    .now = manual_now, .monotonic_ms = manual_monotonic_ms, .sleep_ms = manual_sleep_ms, .ctx = nullptr};

}  // namespace

void set_host_clock(const HOSTCLOCK* clock) { current_clock = clock ? clock : &SYSTEM_CLOCK; }

time_t host_now() { return current_clock->now(current_clock->ctx); }

int64_t host_monotonic_ms() { return current_clock->monotonic_ms(current_clock->ctx); }

void host_sleep_ms(int32_t ms) { current_clock->sleep_ms(current_clock->ctx, ms); }

// Clears the whole struct, so on_sleep and user must be set after this call.
void install_manual_clock(MANUALCLOCK* clock, time_t wall_start)
{
    *clock = MANUALCLOCK{};
    clock->wall_start = wall_start;
    manual_table.ctx = clock;
    set_host_clock(&manual_table);
}

void advance_manual_clock(MANUALCLOCK* clock, int64_t ms) { clock->monotonic += ms; }
