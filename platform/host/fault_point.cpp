/*
 * One process-wide handler, replaced by each set, runs on the caller's thread.
 */
#include "platform/host/fault_point.h"

namespace {

FAULTHANDLER handler = nullptr;

}  // namespace

void set_fault_handler(FAULTHANDLER h) { handler = h; }

void fault_point(const char* point)
{
    if (handler) handler(point);
}
