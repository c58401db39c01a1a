/*
 * Keeps the node queues as files guarded by two separate kinds of lock: one held for as long as
 * the owner runs, and share locks held around a use. Openers go through open_node_file, which
 * accepts a descriptor only when it is locked and the path still names it, and hand it back with
 * close_queue. The owner starts with create_own_queue, which fills own_lock_fd and own_node; the
 * functions for its side then work on that shared state.
 */
#include "session/nodes/queue_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/host/dos_path.h"
#include "platform/host/share_lock.h"
#include "store/records/runstate.h"

namespace {

// The descriptor that holds this node's liveness lock, and its node.
int own_lock_fd = -1;
int own_node = 0;

// Waits on another process run on real time, whatever clock the program
// keeps: a node that holds a queue lets it go within moments of real time.
int64_t real_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void pause_real(int ms)
{
    // Split because the nanoseconds must stay below one second: 1500 ms gives 1 s and 500 *
    // 1000000 ns.
    timespec t{ms / 1000, long(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

bool queue_host_path(int node, char* out, size_t size)
{
    char name[16];
    std::snprintf(name, sizeof name, "node.%d", node);
    return node_dir_host_path(out, size, name) == 0;
}

// Inode and device together identify a file, so a path renamed over or removed no longer matches.
// size is filled once both lookups succeed, even when the files differ.
bool same_file(int fd, const char* host, off_t* size = nullptr)
{
    struct stat held, named;
    if (fstat(fd, &held) != 0 || stat(host, &named) != 0) return false;
    if (size) *size = named.st_size;
    return held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

// Takes the flock of fd, trying for up to wait_ms: a scanner clearing a
// stale header holds it for a moment.
bool take_liveness(int fd, int wait_ms)
{
    int64_t end = real_ms() + wait_ms;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        // One try is made even with no time to wait. create_own_queue reads the errno flock leaves
        // here and turns EWOULDBLOCK into EBUSY.
        if (errno != EWOULDBLOCK || real_ms() >= end) return false;
        pause_real(QUEUE_RETRY_MS);
    }
}

}  // namespace

int node_dir_host_path(char* out, size_t size, const char* name)
{
    char dir[HOST_PATH_MAX];
    if (dos_to_host_path(run_state().config.node_dir, dir, sizeof dir) != 0) return -1;
    size_t len = std::strlen(dir);
    const char* sep = len > 0 && dir[len - 1] == '/' ? "" : "/";
    int n = std::snprintf(out, size, "%s%s%s", dir, sep, name);
    // snprintf returns the length it needed without the NUL, so n equal to size already means a
    // cut name.
    return n < 0 || size_t(n) >= size ? -1 : 0;
}

int queue_number_of(const char* entry_name)
{
    if (strncasecmp(entry_name, "node.", 5) != 0) return 0;
    const char* digits = entry_name + 5;
    int number = 0;
    int count = 0;
    for (const char* p = digits; *p; ++p) {
        // Stopping at the fourth digit keeps number at 999 or less. The second dot refuses
        // node.12.new, the kind of name compact_own_queue works under.
        if (*p < '0' || *p > '9' || ++count > 3) return 0;
        number = number * 10 + (*p - '0');
    }
    // A leading zero would give one node two names: node.07 would count as 7, while open_queue
    // builds node.7.
    if (count == 0 || digits[0] == '0') return 0;
    return number >= 1 && number <= NODE_NUMBER_MAX ? number : 0;
}

int list_queue_nodes(int* numbers)
{
    char dir[HOST_PATH_MAX];
    if (dos_to_host_path(run_state().config.node_dir, dir, sizeof dir) != 0) return 0;
    DIR* d = opendir(dir);
    if (!d) return 0;
    // Indexing by number sorts the entries and drops doubles: node.5 and NODE.5 both set
    // present[5].
    bool present[NODE_NUMBER_MAX + 1] = {};
    while (dirent* e = readdir(d)) {
        int n = queue_number_of(e->d_name);
        if (n) present[n] = true;
    }
    closedir(d);
    int count = 0;
    for (int n = 1; n <= NODE_NUMBER_MAX; ++n)
        if (present[n]) numbers[count++] = n;
    return count;
}

int open_queue(int node, int writer, QUEUEFILE* q)
{
    *q = QUEUEFILE{};
    char name[16];
    if (node < 1 || node > NODE_NUMBER_MAX) return QUEUE_MISSING;
    std::snprintf(name, sizeof name, "node.%d", node);
    int r = open_node_file(name, writer, q);
    if (r == QUEUE_OPENED) q->node = node;
    return r;
}

int open_node_file(const char* name, int writer, QUEUEFILE* q)
{
    *q = QUEUEFILE{};
    char host[HOST_PATH_MAX];
    if (node_dir_host_path(host, sizeof host, name) != 0) return QUEUE_MISSING;
    int64_t end = real_ms() + QUEUE_WAIT_MS;
    for (;;) {
        // Opened afresh on each try, because a rename may have put another file under the name.
        // O_NOFOLLOW makes a symbolic link end in QUEUE_FAILED.
        int fd = open(host, (writer ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? QUEUE_MISSING : QUEUE_FAILED;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return QUEUE_FAILED;
        }
        int r = take_share_locks(fd, writer ? SHARE_DENY_ALL : SHARE_DENY_NONE);
        // The size is read again under the locks, since a writer may have appended or cut after
        // the first fstat.
        if (r == HOST_OPEN_OK && same_file(fd, host) && fstat(fd, &st) == 0) {
            q->fd = fd;
            q->size = long(st.st_size);
            return QUEUE_OPENED;
        }
        close(fd);
        if (r != HOST_OPEN_OK && r != HOST_OPEN_SHARING) return QUEUE_FAILED;
        // Held by another node, or replaced while the locks were taken.
        if (real_ms() >= end) return QUEUE_BUSY;
        if (r == HOST_OPEN_SHARING) pause_real(QUEUE_RETRY_MS);
    }
}

void close_queue(QUEUEFILE* q)
{
    if (q->fd >= 0) close(q->fd);
    q->fd = -1;
}

int queue_owner_alive(const QUEUEFILE* q)
{
    // Must come before the probe: q from begin_own_queue carries the liveness descriptor itself,
    // and flock on it would turn the exclusive lock into a shared one and then drop it.
    if (q->node == own_node && own_lock_fd >= 0) return 1;
    // A shared lock is granted only when nobody holds the exclusive one, so success means no
    // owner. It is dropped at once because q stays open and would otherwise keep the owner's
    // exclusive lock out.
    if (flock(q->fd, LOCK_SH | LOCK_NB) == 0) {
        flock(q->fd, LOCK_UN);
        return 0;
    }
    return errno == EWOULDBLOCK ? 1 : 0;
}

int node_alive(int node)
{
    if (node == own_node && own_lock_fd >= 0) return 1;
    char host[HOST_PATH_MAX];
    if (node < 1 || node > NODE_NUMBER_MAX || !queue_host_path(node, host, sizeof host)) return 0;
    int fd = open(host, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A queue that exists but cannot be opened counts as alive; only a missing one proves that the
    // node is down.
    if (fd < 0) return errno == ENOENT ? 0 : 1;
    // Closing the descriptor lets a shared lock taken here go again.
    int alive = flock(fd, LOCK_SH | LOCK_NB) == 0 ? 0 : 1;
    close(fd);
    return alive;
}

int read_queue_header(const QUEUEFILE* q, NODEHDR* header)
{
    *header = NODEHDR{};
    if (q->size < long(NODEHDR_SIZE)) return -1;
    return pread(q->fd, header, sizeof *header, 0) == ssize_t(sizeof *header) ? 0 : -1;
}

int write_queue_header(const QUEUEFILE* q, const NODEHDR* header)
{
    return pwrite(q->fd, header, sizeof *header, 0) == ssize_t(sizeof *header) ? 0 : -1;
}

int create_own_queue(int node)
{
    char host[HOST_PATH_MAX];
    if (!queue_host_path(node, host, sizeof host)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // A lock still held through another descriptor would block the flock below, even within one
    // process. node is a copy, so keep_own_queue can pass own_node although it is set to 0 here.
    release_own_queue(own_node, 0);
    // A board laid without a node directory gets one.
    char dir[HOST_PATH_MAX];
    if (node_dir_host_path(dir, sizeof dir, "") == 0 && mkdir(dir, 0755) != 0 && errno != EEXIST) return -1;
    for (int tries = 0; tries < 100; ++tries) {
        // No O_TRUNC: the file may belong to a running node, so it is cut only once both locks are
        // held.
        int fd = open(host, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return -1;
        if (!take_liveness(fd, QUEUE_WAIT_MS)) {
            int e = errno;
            close(fd);
            errno = e == EWOULDBLOCK ? EBUSY : e;
            return -1;
        }
        // The name moved to another file before the lock was granted, so this lock would guard a
        // file nobody can find.
        if (!same_file(fd, host)) {
            close(fd);
            continue;
        }
        own_lock_fd = fd;
        own_node = node;
        QUEUEFILE q;
        int r = open_queue(node, 1, &q);
        if (r != QUEUE_OPENED) {
            release_own_queue(node, 0);
            errno = r == QUEUE_BUSY ? EBUSY : EIO;
            return -1;
        }
        NODEHDR empty{};
        bool ok = ftruncate(q.fd, 0) == 0 && write_queue_header(&q, &empty) == 0;
        // Saved because closing and releasing may overwrite the errno the caller is to see.
        int e = errno;
        close_queue(&q);
        if (!ok) {
            release_own_queue(node, 0);
            errno = e;
            return -1;
        }
        return 0;
    }
    errno = EBUSY;
    return -1;
}

void release_own_queue(int node, int remove)
{
    if (own_lock_fd < 0) return;
    char host[HOST_PATH_MAX];
    // Deleted while the lock is still held; after the close another process could own the file and
    // lose it.
    if (remove && queue_host_path(node, host, sizeof host)) unlink(host);
    close(own_lock_fd);
    own_lock_fd = -1;
    own_node = 0;
}

int holds_own_queue() { return own_lock_fd >= 0; }

int begin_own_queue(QUEUEFILE* q)
{
    *q = QUEUEFILE{};
    if (own_lock_fd < 0) return QUEUE_MISSING;
    int64_t end = real_ms() + QUEUE_WAIT_MS;
    for (;;) {
        int r = take_share_locks(own_lock_fd, SHARE_DENY_ALL);
        if (r == HOST_OPEN_OK) break;
        if (r != HOST_OPEN_SHARING) return QUEUE_FAILED;
        if (real_ms() >= end) return QUEUE_BUSY;
        pause_real(QUEUE_RETRY_MS);
    }
    struct stat st;
    if (fstat(own_lock_fd, &st) != 0) {
        // Set so that end_own_queue can find the descriptor and give the share locks back.
        q->fd = own_lock_fd;
        end_own_queue(q);
        return QUEUE_FAILED;
    }
    q->fd = own_lock_fd;
    q->node = own_node;
    q->size = long(st.st_size);
    return QUEUE_OPENED;
}

// Undoes only the record locks. Closing the descriptor instead would also end the liveness lock
// and make this node look down.
void end_own_queue(QUEUEFILE* q)
{
    if (q->fd < 0) return;
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = SHARE_MARK_R;
    fl.l_len = 2;
    fcntl(q->fd, F_OFD_SETLK, &fl);
    q->fd = -1;
}

int keep_own_queue(off_t* size)
{
    char host[HOST_PATH_MAX];
    if (size) *size = -1;
    if (own_lock_fd < 0 || !queue_host_path(own_node, host, sizeof host)) return -1;
    if (same_file(own_lock_fd, host, size)) return 0;
    // same_file may have stored the length of the file that took the name.
    if (size) *size = -1;
    int fd = open(host, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, host)) {
        // The old lock goes only after the new one is held and the path checked again; own_node
        // stays as it is.
        close(own_lock_fd);
        own_lock_fd = fd;
        return 1;
    }
    if (fd >= 0) close(fd);
    // Something still has the name but could not be taken over, so it is left alone. Only a
    // vanished queue is made anew.
    if (access(host, F_OK) == 0) return -1;
    return create_own_queue(own_node) == 0 ? 1 : -1;
}

// q must come from open_queue, since it is closed here; a q from begin_own_queue shares its
// descriptor with the liveness lock.
int compact_own_queue(QUEUEFILE* q, const NODEHDR* header)
{
    NODEHDR fresh = *header;
    fresh.read_offset = 0;
    char host[HOST_PATH_MAX];
    char fresh_path[HOST_PATH_MAX];
    char name[24];
    std::snprintf(name, sizeof name, "node.%d.new", q->node);
    bool named =
        queue_host_path(q->node, host, sizeof host) && node_dir_host_path(fresh_path, sizeof fresh_path, name) == 0;
    if (named && own_lock_fd >= 0) {
        // A file of this name is what a rewrite cut short left.
        unlink(fresh_path);
        int fd = open(fresh_path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            // The rename comes last, so whoever finds the new file under node.N sees a whole
            // header and a held liveness lock. Renamed before the flock, the node would briefly
            // look down.
            bool ok = pwrite(fd, &fresh, sizeof fresh, 0) == ssize_t(sizeof fresh) &&
                      flock(fd, LOCK_EX | LOCK_NB) == 0 && rename(fresh_path, host) == 0;
            if (ok) {
                close(own_lock_fd);
                own_lock_fd = fd;
                // A node waiting for the old file's share locks gets them now, finds that the path
                // names another file and opens again.
                close_queue(q);
                return 0;
            }
            close(fd);
            unlink(fresh_path);
        }
    }
    // The header is reset only after the cut succeeded; otherwise read_offset 0 would make
    // messages already read count as unread.
    if (ftruncate(q->fd, NODEHDR_SIZE) == 0) write_queue_header(q, &fresh);
    close_queue(q);
    return -1;
}
