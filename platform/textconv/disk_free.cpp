// disk_free_bytes over the host layer: the free space of the file system
// behind the drive's root in the drive map.
#include "platform/textconv/textconv.h"

#include <cctype>
#include <cstdint>

#include "platform/host/dos_path.h"

uint32_t disk_free_bytes(char drive)
{
    char letter = static_cast<char>(toupper(static_cast<unsigned char>(drive)));
    if (letter < 'A' || letter > 'Z') return 0;
    char root[4] = {letter, ':', '\\', '\0'};
    long long bytes = host_free_bytes(root);
    if (bytes < 0) return 0;
    return bytes > static_cast<long long>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(bytes);
}
