/*
 * Tests a drive's free space against the configured kilobyte minimum, where 0 disables the check.
 */
#include "platform/textconv/textconv.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

int is_disk_low(char drive)
{
    uint16_t min_kb = run_state().config.min_disk_free;
    if (min_kb == 0) return 0;
    return disk_free_bytes(drive) < uint32_t(min_kb) * 1024u ? 1 : 0;
}
