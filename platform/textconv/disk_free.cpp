// disk_free_bytes over the host file system: the drive letter names a host
// directory through the drive map, whose file system is asked.
#include "platform/textconv/textconv.h"

#include <sys/statvfs.h>

#include <cctype>
#include <cstdint>

#include "platform/host/dos_path.h"

uint32_t disk_free_bytes(char drive) {
    char letter = static_cast<char>(toupper(static_cast<unsigned char>(drive)));
    if (letter < 'A' || letter > 'Z') return 0;
    const char* root = get_drive_root(letter);
    if (root == nullptr) return 0;
    struct statvfs vfs;
    if (statvfs(root, &vfs) != 0) return 0;
    uint64_t bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}
