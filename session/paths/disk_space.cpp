/*
 * Compares a drive's free bytes with the configured minimum in kilobytes; zero disables this.
 */
#include "platform/textconv/textconv.h"
#include "session/paths/paths.h"
#include "session/runstate.h"

int is_disk_low(char drive)
{
    uint16_t min_kb = run_state().config.min_disk_free;
    if (min_kb == 0) return 0;
    return disk_free_bytes(drive) < uint32_t(min_kb) * 1024u ? 1 : 0;
}
