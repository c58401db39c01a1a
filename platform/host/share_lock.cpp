#include "platform/host/share_lock.h"

#include "platform/host/dos_path.h"
#include "platform/host/fault_point.h"
#include "platform/host/host_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 1 taken, 0 refused by another holder, -1 error.
int lock_bytes(int fd, off_t where, off_t count, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = where;
    fl.l_len = count;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 1;
    if (errno == EACCES || errno == EAGAIN) return 0;
    return -1;
}

int open_result_for(int err)
{
    if (err == ENOENT || err == ENOTDIR) return HOST_OPEN_NOT_FOUND;
    return HOST_OPEN_FAILED;
}

}  // namespace

int take_share_locks(int fd, int share)
{
    int r = 1;
    switch (share) {
    case SHARE_DENY_NONE: r = lock_bytes(fd, SHARE_MARK_R, 1, F_RDLCK); break;
    case SHARE_DENY_WRITE:
        r = lock_bytes(fd, SHARE_MARK_W, 1, F_WRLCK);
        if (r == 1) r = lock_bytes(fd, SHARE_MARK_R, 1, F_RDLCK);
        break;
    case SHARE_DENY_ALL:
        // R and W are neighbours: one write lock covers both.
        r = lock_bytes(fd, SHARE_MARK_R, 2, F_WRLCK);
        break;
    default: errno = EINVAL; r = -1;
    }
    if (r == 1) return HOST_OPEN_OK;
    return r == 0 ? HOST_OPEN_SHARING : HOST_OPEN_FAILED;
}

int host_share_open(const char* dos_path, int flags, int share, mode_t perm, int* fd_out)
{
    *fd_out = -1;
    char host[HOST_PATH_MAX];
    struct stat seen;
    if (dos_to_host_path_stat(dos_path, host, sizeof host, &seen) != 0) {
        bool refused = errno == EACCES;
        record_host_error("translate", dos_path, "host_share_open");
        return refused ? HOST_OPEN_REFUSED : HOST_OPEN_FAILED;
    }
    if (share != SHARE_DENY_NONE && (flags & O_ACCMODE) == O_RDONLY) {
        record_host_error_code(EINVAL, "open", dos_path, "host_share_open");
        return HOST_OPEN_FAILED;
    }
    // The lookup found nothing there: an open that does not create would
    // only say so again.
    if (seen.st_mode == 0 && !(flags & O_CREAT)) {
        record_host_error_code(ENOENT, "open", dos_path, "host_share_open");
        return open_result_for(ENOENT);
    }
    int fd = open(host, (flags & ~O_TRUNC) | O_CLOEXEC, perm);
    if (fd < 0) {
        int err = errno;
        record_host_error("open", dos_path, "host_share_open");
        return open_result_for(err);
    }
    // A regular file seen by the lookup (or one just created) needs no
    // second look; anything else (a link, a directory) is checked on the
    // descriptor itself.
    struct stat st {};
    bool known_regular = seen.st_mode == 0 || S_ISREG(seen.st_mode);
    if (!known_regular && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        int err = errno;
        if (st.st_mode != 0) err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        record_host_error_code(err, "open", dos_path, "host_share_open");
        return HOST_OPEN_FAILED;
    }
    fault_point("share open: opened, not locked yet");
    int r = take_share_locks(fd, share);
    if (r != HOST_OPEN_OK) {
        int err = r == HOST_OPEN_SHARING ? EBUSY : errno;
        close(fd);
        record_host_error_code(err, "fcntl", dos_path, "host_share_open");
        return r;
    }
    // A writer whose file was renamed over between its open and its lock (a
    // holder that rewrites a file through a new one and renames it into
    // place) holds a file the name no longer gives: it waits and opens
    // again, as it did while the file was held, so what it writes is not
    // lost with the old file.
    struct stat now;
    struct stat mine;
    if (share != SHARE_DENY_NONE && stat(host, &now) == 0 && fstat(fd, &mine) == 0 &&
        (now.st_ino != mine.st_ino || now.st_dev != mine.st_dev)) {
        close(fd);
        record_host_error_code(EBUSY, "open", dos_path, "host_share_open");
        return HOST_OPEN_SHARING;
    }
    if ((flags & O_TRUNC) && ftruncate(fd, 0) != 0) {
        record_host_error("ftruncate", dos_path, "host_share_open");
        close(fd);
        return HOST_OPEN_FAILED;
    }
    *fd_out = fd;
    return HOST_OPEN_OK;
}
