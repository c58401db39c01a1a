/*
 * Keeps one lock file per node number in the directory of the configuration path.
 */
#include "session/node/node_lock.h"

#include <cstdio>
#include <cstring>

#include "platform/host/liveness_lock.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

int lock_fd = -1;
char lock_path[128];

}  // namespace

int take_node_lock()
{
    const RUNSTATE& rs = run_state();
    char dir[96];
    std::snprintf(dir, sizeof dir, "%s", rs.runopts.config_path);
    // The backslash stays: C:\BBS\CONFIG.DAT and node 3 give C:\BBS\VLNRNODE.3. A path without one
    // gives the bare name.
    char* cut = std::strrchr(dir, '\\');
    if (cut)
        cut[1] = '\0';
    else
        dir[0] = '\0';
    std::snprintf(lock_path, sizeof lock_path, "%sVLNRNODE.%d", dir, int(rs.node_number));
    int r = host_take_lock(lock_path, &lock_fd);
    if (r == HOSTLOCK_BUSY) return 1;
    if (r == HOSTLOCK_FAILED) {
        lock_fd = -1;
        return -1;
    }
    return 0;
}

void release_node_lock()
{
    // Nothing held, or already released.
    if (lock_fd < 0) return;
    host_release_lock(lock_fd, lock_path);
    lock_fd = -1;
}
