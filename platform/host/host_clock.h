// The one clock of the host layer. Every timed rule above the layer (retry
// pauses, key time-outs, timers) reads time and sleeps through here, so tests
// install a clock that runs as fast as they like.
#pragma once

#include <cstdint>
#include <ctime>

struct HOSTCLOCK {
    // Wall-clock seconds since 1 January 1970 (what time() gives).
    time_t (*now)(void* ctx);
    // Milliseconds from an arbitrary start; never goes backwards.
    int64_t (*monotonic_ms)(void* ctx);
    // Pause the caller for ms milliseconds (0 or less: return at once).
    void (*sleep_ms)(void* ctx, int32_t ms);
    void* ctx;
};

// Installs a clock; null puts the system clock back. The clock struct must
// outlive its installation (it is kept by pointer).
void set_host_clock(const HOSTCLOCK* clock);

time_t host_now();
int64_t host_monotonic_ms();
void host_sleep_ms(int32_t ms);

// A clock that only moves when told to: sleeping advances it by the time
// slept, so waiting loops finish at once and can be counted.
struct MANUALCLOCK {
    time_t wall_start;    // seconds since 1970 at monotonic 0
    int64_t monotonic;    // current monotonic time in ms
    int64_t slept_ms;     // total of every sleep asked for
    int32_t sleep_calls;  // number of sleep calls
    // Called on every sleep after the clock has moved; may be null.
    void (*on_sleep)(MANUALCLOCK* clock, void* user);
    void* user;
};

// Fills clock (starting at wall_start) and installs it. The caller keeps the
// MANUALCLOCK alive until set_host_clock(nullptr).
void install_manual_clock(MANUALCLOCK* clock, time_t wall_start);
void advance_manual_clock(MANUALCLOCK* clock, int64_t ms);
