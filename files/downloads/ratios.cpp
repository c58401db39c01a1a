#include "files/downloads/downloads.h"

namespace {

uint16_t ratio_percent(double dividend, double divisor)
{
    if (dividend == 0.0 || divisor == 0.0) {
        dividend += 1.0;
        divisor += 1.0;
    }
    // A negative divisor (extra below minus the count) cannot come from the
    // queue; it counts as no ratio at all.
    if (divisor <= 0.0) return 0;
    double q = 100.0 * dividend / divisor;
    if (q > 65535.0) q = 65535.0;
    if (q < 0.0) q = 0.0;
    return static_cast<uint16_t>(q);
}

}  // namespace

uint16_t calc_file_ratio(const USERREC* user, int32_t extra_downloads)
{
    return ratio_percent(static_cast<double>(user->uploads), static_cast<double>(user->downloads) + extra_downloads);
}

uint16_t calc_kb_ratio(const USERREC* user, int32_t extra_kb)
{
    return ratio_percent(static_cast<double>(user->kb_up), static_cast<double>(user->kb_down) + extra_kb);
}
