/*
 * Runs file system calls on DOS paths: a path is translated into a stack buffer, the host call is
 * made on the result, and a failure is recorded under the DOS spelling rather than the host one. A
 * failed translation and a failed call both return -1 and differ only in the recorded call name
 * and errno. host_exists stands apart, recording nothing and turning a failed translation into 0.
 */
#include "platform/host/dos_path.h"

#include "platform/host/host_error.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Translates or records why it could not.
bool translate(const char* dos_path, char* host, const char* place)
{
    // The size is assumed, not passed, so host must point to HOST_PATH_MAX bytes.
    if (dos_to_host_path(dos_path, host, HOST_PATH_MAX) == 0) return true;
    record_host_error("translate", dos_path, place);
    return false;
}

}  // namespace

int host_open(const char* dos_path, int flags, mode_t mode)
{
    char host[HOST_PATH_MAX];
    if (!translate(dos_path, host, "host_open")) return -1;
    int fd = open(host, flags | O_CLOEXEC, mode);
    if (fd < 0) record_host_error("open", dos_path, "host_open");
    return fd;
}

int host_stat(const char* dos_path, struct stat* st)
{
    char host[HOST_PATH_MAX];
    if (!translate(dos_path, host, "host_stat")) return -1;
    // Follows links, unlike the lstat made during translation, so a link whose target is gone
    // fails here.
    if (stat(host, st) != 0) return record_host_error("stat", dos_path, "host_stat");
    return 0;
}

int host_exists(const char* dos_path)
{
    char host[HOST_PATH_MAX];
    struct stat st;
    if (dos_to_host_path_stat(dos_path, host, sizeof host, &st) != 0 || st.st_mode == 0) return 0;
    // The lookup's lstat: only a link needs a look at what it names.
    return !S_ISLNK(st.st_mode) || access(host, F_OK) == 0 ? 1 : 0;
}

int host_mkdir(const char* dos_path, mode_t mode)
{
    char host[HOST_PATH_MAX];
    if (!translate(dos_path, host, "host_mkdir")) return -1;
    if (mkdir(host, mode) != 0) return record_host_error("mkdir", dos_path, "host_mkdir");
    return 0;
}

int host_rmdir(const char* dos_path)
{
    char host[HOST_PATH_MAX];
    if (!translate(dos_path, host, "host_rmdir")) return -1;
    if (rmdir(host) != 0) return record_host_error("rmdir", dos_path, "host_rmdir");
    return 0;
}

int host_unlink(const char* dos_path)
{
    char host[HOST_PATH_MAX];
    if (!translate(dos_path, host, "host_unlink")) return -1;
    if (unlink(host) != 0) return record_host_error("unlink", dos_path, "host_unlink");
    return 0;
}

int host_rename(const char* dos_from, const char* dos_to)
{
    char from[HOST_PATH_MAX];
    char to[HOST_PATH_MAX];
    // A target that exists in another case resolves to that entry: renaming to DATA.IDX when only
    // data.idx is on disk replaces data.idx.
    if (!translate(dos_from, from, "host_rename") || !translate(dos_to, to, "host_rename")) return -1;
    if (rename(from, to) != 0) return record_host_error("rename", dos_from, "host_rename");
    return 0;
}

int host_chdir(const char* dos_path)
{
    char host[HOST_PATH_MAX];
    if (!translate(dos_path, host, "host_chdir")) return -1;
    // Translation reads the working directory for relative DOS paths, so this moves their starting
    // point, but the current drive stays as it was.
    if (chdir(host) != 0) return record_host_error("chdir", dos_path, "host_chdir");
    return 0;
}

long long host_free_bytes(const char* dos_path)
{
    char host[HOST_PATH_MAX];
    if (!translate(dos_path, host, "host_free_bytes")) return -1;
    struct statvfs vfs;
    if (statvfs(host, &vfs) != 0) return record_host_error("statvfs", dos_path, "host_free_bytes");
    // Both factors are widened first: 1,000,000 blocks of 4096 bytes is 4,096,000,000, beyond a
    // 32-bit int.
    return static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize);
}
