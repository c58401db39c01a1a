// Local time UTC and a host clock that stands still, for targets whose
// parsers compare with the time of day: the same input gives the same run.
#pragma once

#include <cstdlib>
#include <ctime>

#include "platform/host/host_clock.h"

inline void start_fuzz_clock()
{
    static MANUALCLOCK clock;
    static bool started = false;
    if (started) return;
    setenv("TZ", "UTC0", 1);
    tzset();
    install_manual_clock(&clock, 1800000000);
    started = true;
}
