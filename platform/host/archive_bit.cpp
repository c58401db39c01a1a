/*
 * Maps DOS file attributes onto the host's permission bits and one extended attribute. Clearing
 * the archive bit stores the current modification time as text, and reading it compares that text
 * with the time the file has now, so a later write turns the bit on again without any bookkeeping.
 * Setting the bit just removes the stored time.
 */
#include "platform/host/archive_bit.h"

#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const char ARCHIVE_XATTR[] = "user.vlnr.archive_cleared";

void format_mtime(const struct stat& st, char* out, size_t size)
{
    // Nanoseconds are padded to nine digits, so 5 s and 7 ns becomes "5.000000007". Both sides of
    // the comparison must use this one format.
    snprintf(out, size, "%lld.%09ld", static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
}

int clear_bit(const char* host, const struct stat& st, const char* dos_path)
{
    char stamp[40];
    format_mtime(st, stamp, sizeof stamp);
    if (setxattr(host, ARCHIVE_XATTR, stamp, strlen(stamp), 0) != 0)
        return record_host_error("setxattr", dos_path, "host_set_attributes");
    return 0;
}

int set_bit(const char* host, const char* dos_path)
{
    // ENODATA means no time was stored, so the bit already reads as set and the call succeeds.
    if (removexattr(host, ARCHIVE_XATTR) != 0 && errno != ENODATA)
        return record_host_error("removexattr", dos_path, "host_set_attributes");
    return 0;
}

}  // namespace

int archive_bit_is_set(const char* host_path, const struct stat& st)
{
    char recorded[40] = {};
    // getxattr adds no terminator; the zeroed array and the byte held back supply it.
    ssize_t n = getxattr(host_path, ARCHIVE_XATTR, recorded, sizeof recorded - 1);
    // A missing, empty or unreadable record counts as never cleared.
    if (n <= 0) return 1;
    char now[40];
    format_mtime(st, now, sizeof now);
    return strcmp(recorded, now) != 0;
}

int host_get_attributes(const char* dos_path)
{
    char host[HOST_PATH_MAX];
    struct stat st;
    if (dos_to_host_path(dos_path, host, sizeof host) != 0 || stat(host, &st) != 0)
        return record_host_error("stat", dos_path, "host_get_attributes");
    int a = 0;
    if (S_ISDIR(st.st_mode)) a |= FA_DIREC;
    if ((st.st_mode & S_IWUSR) == 0) a |= FA_RDONLY;
    if (S_ISREG(st.st_mode) && archive_bit_is_set(host, st)) a |= FA_ARCH;
    return a;
}

int host_set_attributes(const char* dos_path, int attrib)
{
    char host[HOST_PATH_MAX];
    struct stat st;
    if (dos_to_host_path(dos_path, host, sizeof host) != 0 || stat(host, &st) != 0)
        return record_host_error("stat", dos_path, "host_set_attributes");
    mode_t mode = st.st_mode & 07777;
    // Read-only removes write permission for everyone, but lifting it gives write back to the
    // owner alone: 0660 becomes 0440, then 0640.
    mode_t wanted = (attrib & FA_RDONLY) ? mode_t(mode & ~0222) : mode_t(mode | S_IWUSR);
    // chmod leaves the modification time alone, so the earlier stat result is still right for the
    // stamp clear_bit writes.
    if (wanted != mode && chmod(host, wanted) != 0) return record_host_error("chmod", dos_path, "host_set_attributes");
    // Directories and other non-regular files take only the read-only change; the archive request
    // is ignored and reported as success.
    if (!S_ISREG(st.st_mode)) return 0;
    return (attrib & FA_ARCH) ? set_bit(host, dos_path) : clear_bit(host, st, dos_path);
}
