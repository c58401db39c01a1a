/*
 * Adds the allocator's free bytes to what is left under a finite address-space limit, or to the
 * host's available physical pages when no limit is set.
 */
#include "platform/host/host_memory.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

long host_free_memory()
{
    struct mallinfo2 m = mallinfo2();
    long free_blocks = long(m.fordblks);
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        long used = long(m.arena + m.hblkhd);
        long room = long(limit.rlim_cur) - used;
        // Usage at or past the limit adds nothing, rather than reducing the free blocks.
        if (room > 0) free_blocks += room;
        return free_blocks;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) free_blocks += pages * page;
    return free_blocks;
}
