/*
 * Sorts file sizes into classes and estimates sending times from the session's connect rate.
 */
#include "store/fileareas/file_areas.h"

#include <cmath>

#include "store/records/runstate.h"

int16_t get_size_class(int32_t size)
{
    // As unsigned, a negative size is at least 2^31 and falls into class 3.
    uint32_t u = static_cast<uint32_t>(size);
    if (u >= (1u << 30)) return 3;
    if (u >= (1u << 21)) return 2;
    if (u >= 2048u) return 1;
    return 0;
}

int32_t estimate_transfer_seconds(int32_t size, float factor)
{
    const SESSION& s = run_state().session;
    if ((s.mode & MODE_LOCAL) != 0 || s.connect_rate == 0) return 1;
    // Adding 0.5 before floor rounds to the nearest second: 10000 bytes at rate 2400 and factor 1
    // give 41.67, so 42.
    double secs = std::floor(static_cast<double>(size) * 10.0 / s.connect_rate * factor + 0.5);
    if (secs < 1.0) return 1;
    // Capped before the cast, which is undefined for values outside int32_t.
    if (secs > 2147483647.0) return 2147483647;
    return static_cast<int32_t>(secs);
}
