/*
 * Implements lock files whose truth is the kernel lock, not the file's existence. Taking a lock
 * opens or creates the file, locks it without blocking, then confirms that the path still names
 * it; waiting repeats that attempt, and probing only asks. Release depends on the unlink coming
 * before the close.
 */
#include "platform/host/liveness_lock.h"

#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MAX_REOPENS = 8;

// 1 taken, 0 held elsewhere, -1 error.
int lock_whole(int fd)
{
    // Zero start and length cover the file from its first byte to any future end, so an empty file
    // locks too.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 1;
    return (errno == EACCES || errno == EAGAIN) ? 0 : -1;
}

// The lock holds only while the path still names the locked file: a holder
// that released (and unlinked) between our open and our lock leaves us with
// a deleted file.
bool still_linked(int fd, const char* host)
{
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(host, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

}  // namespace

int host_take_lock(const char* dos_path, int* fd_out)
{
    *fd_out = -1;
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(dos_path, host, sizeof host) != 0) {
        record_host_error("translate", dos_path, "host_take_lock");
        return HOSTLOCK_FAILED;
    }
    for (int attempt = 0; attempt < MAX_REOPENS; attempt++) {
        // Must be asked before the open, since O_CREAT hides whether the file was already there.
        bool existed = access(host, F_OK) == 0;
        int fd = open(host, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            record_host_error("open", dos_path, "host_take_lock");
            return HOSTLOCK_FAILED;
        }
        int r = lock_whole(fd);
        if (r <= 0) {
            if (r < 0) record_host_error("fcntl", dos_path, "host_take_lock");
            close(fd);
            return r == 0 ? HOSTLOCK_BUSY : HOSTLOCK_FAILED;
        }
        // Without this check, two processes could each hold a lock, one on the deleted file and
        // one on its replacement.
        if (still_linked(fd, host)) {
            *fd_out = fd;
            return existed ? HOSTLOCK_TAKEN_STALE : HOSTLOCK_TAKEN;
        }
        close(fd);
    }
    record_host_error_code(EAGAIN, "open", dos_path, "host_take_lock");
    return HOSTLOCK_FAILED;
}

int host_wait_lock(const char* dos_path, int* fd_out, int timeout_ms, int poll_ms)
{
    int64_t start = host_monotonic_ms();
    for (;;) {
        int r = host_take_lock(dos_path, fd_out);
        // The time is checked after an attempt, so a timeout of 0 still tries once. Failures other
        // than busy return at once.
        if (r != HOSTLOCK_BUSY || host_monotonic_ms() - start >= timeout_ms) return r;
        host_sleep_ms(poll_ms > 0 ? poll_ms : 1);
    }
}

int host_probe_lock(const char* dos_path)
{
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(dos_path, host, sizeof host) != 0) return -1;
    int fd = open(host, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    int held = 0;
    // F_OFD_GETLK places no lock, so read access is enough. It sets l_type to F_UNLCK when a write
    // lock would succeed, hence any conflicting lock counts as held.
    if (fcntl(fd, F_OFD_GETLK, &fl) == 0) held = fl.l_type != F_UNLCK;
    close(fd);
    return held;
}

void host_release_lock(int fd, const char* dos_path)
{
    if (fd < 0) return;
    // Closing first would let another process lock the file in the gap, and this unlink would then
    // remove the new holder's file.
    if (dos_path) host_unlink(dos_path);
    close(fd);
}
