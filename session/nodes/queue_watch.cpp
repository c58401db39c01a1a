#include "session/nodes/queue_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>

#include "session/nodes/queue_file.h"
#include "store/records/runstate.h"

namespace {

// A sender writes its record in place (modify) and closes; the owner's own
// header writes show too, which costs one look that finds nothing. A rename
// over the file or its removal changes the link count (attrib).
constexpr uint32_t QUEUE_EVENTS = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

struct WATCH {
    int fd = -1;           // the inotify instance, -1 before the first call
    int wd = -1;           // the watch on the file node.N named at the last call
    bool refused = false;  // the host gives no instance: never asked again
};
WATCH watch;

void empty_notices()
{
    // Notices are at most a few hundred bytes each; what one read leaves,
    // the next takes.
    alignas(inotify_event) char buf[4096];
    for (int i = 0; i < 64 && read(watch.fd, buf, sizeof buf) > 0; ++i) {}
}

}  // namespace

int watch_node_queue()
{
    if (watch.refused) return -1;
    if (watch.fd < 0) {
        watch.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch.fd < 0) {
            watch.refused = true;
            return -1;
        }
    }
    empty_notices();
    char name[16];
    std::snprintf(name, sizeof name, "node.%d", int(run_state().node_number));
    char host[4096];
    int wd = -1;
    if (node_dir_host_path(host, sizeof host, name) == 0) wd = inotify_add_watch(watch.fd, host, QUEUE_EVENTS);
    // The file the old watch was on is gone or no longer node.N.
    if (watch.wd >= 0 && watch.wd != wd) inotify_rm_watch(watch.fd, watch.wd);
    watch.wd = wd;
    return wd < 0 ? -1 : watch.fd;
}
