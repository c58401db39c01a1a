// disk_free_bytes over the host file system: the drive letter is mapped to
// the host directory behind it, whose file system is asked.
#include "platform/textconv/textconv.h"

#include <sys/statvfs.h>

#include <cctype>
#include <cstdint>

namespace {

int no_drive_root(char, char*, size_t) { return -1; }

DriveRootFn g_drive_root = no_drive_root;

}  // namespace

void set_drive_root_fn(DriveRootFn fn) { g_drive_root = fn != nullptr ? fn : no_drive_root; }

uint32_t disk_free_bytes(char drive) {
    char letter = static_cast<char>(toupper(static_cast<unsigned char>(drive)));
    if (letter < 'A' || letter > 'Z') return 0;
    char root[4096];
    if (g_drive_root(letter, root, sizeof root) != 0) return 0;
    struct statvfs vfs;
    if (statvfs(root, &vfs) != 0) return 0;
    uint64_t bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}
