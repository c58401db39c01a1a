/*
 * Reads the record table of one kind of area and pads with zeroed records whatever the file is too
 * short to supply.
 */
#include "store/areaidx/group_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/host/dos_path.h"
#include "store/areaidx/area_index.h"
#include "store/paths/paths.h"

void make_group_path(char* out, size_t size, int kind)
{
    if (make_path(out, size, kind == AREA_KIND_MSG ? "groups.msg" : "groups.fil", DIR_SYSTEM) != 0) out[0] = '\0';
}

bool load_group_file(int kind, std::vector<GROUPREC>* records)
{
    char path[128];
    make_group_path(path, sizeof path, kind);
    int fd = path[0] ? host_open(path, O_RDONLY, 0) : -1;
    if (fd < 0) return false;
    records->assign(GROUP_COUNT, GROUPREC{});
    size_t got = read_file_bytes(fd, records->data(), records->size() * sizeof(GROUPREC));
    ::close(fd);
    // A torn last record counts as undefined.
    size_t whole = got / sizeof(GROUPREC);
    // With 600 bytes read, whole is 2: record 2 got just 88 of its 256 bytes and is cleared with
    // those after it.
    for (size_t g = whole; g < records->size(); ++g) (*records)[g] = GROUPREC{};
    return true;
}
