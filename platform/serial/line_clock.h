#pragma once
// The clock a line reads for its timings (ring interval, escape guard time).
// Tests install their own; null now_ms means the host's monotonic clock.

#include <cstdint>

struct LINECLOCK {
    uint64_t (*now_ms)(void* ctx);
    void* ctx;
};

uint64_t line_clock_now(const LINECLOCK* clock);
