/*
 * Maps a door name to one lock file and holds that file's lock between take_door_lock and
 * release_door_lock. The DOORLOCK carries the descriptor and path from the one to the other and is
 * filled in only once the lock is held.
 */
#include "session/doors/door_lock.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "layouts/text_field.h"
#include "platform/host/liveness_lock.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

std::string door_lock_name(const char* name)
{
    std::string out = "door-";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        unsigned char c = static_cast<unsigned char>(std::tolower(*p));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += char(c);
        } else {
            // An underscore is escaped too, so two different folded names can't share a file:
            // "Trade 2" gives "door-trade_202.lck", the blank being _20.
            char hex[4];
            std::snprintf(hex, sizeof hex, "_%02x", c);
            out += hex;
        }
    }
    return out + ".lck";
}

int take_door_lock(const char* name, DOORLOCK* lock)
{
    char dir[sizeof run_state().config.node_dir];
    get_text_field(dir, sizeof dir, run_state().config.node_dir);
    std::string path;
    // With no node directory set, the lock file goes into the system directory.
    if (dir[0]) {
        path = dir;
        if (path.back() != '\\') path += '\\';
        path += door_lock_name(name);
    } else {
        char sys[DOS_PATH_SIZE];
        if (make_path(sys, door_lock_name(name).c_str(), DIR_SYSTEM) != 0) return -1;
        path = sys;
    }
    int fd = -1;
    int r = host_take_lock(path.c_str(), &fd);
    if (r == HOSTLOCK_BUSY) return -2;
    if (r == HOSTLOCK_FAILED) {
        log_error("The lock of door %s could not be made", name);
        return -1;
    }
    if (r == HOSTLOCK_TAKEN_STALE) log_error("Took over the lock of door %s from a node that has gone", name);
    lock->fd = fd;
    lock->dos_path = path;
    return 0;
}

void release_door_lock(DOORLOCK* lock)
{
    // A lock never taken, or already released, has fd -1 and is left alone.
    if (lock->fd < 0) return;
    host_release_lock(lock->fd, lock->dos_path.c_str());
    lock->fd = -1;
}
