/*
 * Finds which variants of a display file exist. A name with no dot in its last component is
 * searched as name.* and the extensions found are merged into DISPF_ bits; a dotted name is opened
 * itself, or counted when it holds '?'.
 */
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "store/paths/path_names.h"
#include "store/paths/paths.h"

namespace {

struct EXTBIT {
    const char* ext;
    int bit;
};

constexpr EXTBIT DISPLAY_EXTS[] = {
    {"ASC", DISPF_ASC}, {"ANS", DISPF_ANS}, {"RIP", DISPF_RIP}, {"LST", DISPF_LST}, {"AVT", DISPF_AVT},
};

int bit_of_found_name(const char* found)
{
    const char* dot = strrchr(found, '.');
    if (!dot || dot[1] == '\0') return DISPF_NO_EXT;
    for (const EXTBIT& e : DISPLAY_EXTS)
        if (strcasecmp(dot + 1, e.ext) == 0) return e.bit;
    // An unlisted extension adds no bit, so a lone X.BAK probes as 0.
    return 0;
}

int count_matches(const char* pattern)
{
    DOSFIND f;
    int count = 0;
    for (int r = find_first(pattern, 0, &f); r == 0; r = find_next(&f)) ++count;
    return count;
}

int readable(const char* path)
{
    int fd = host_open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

}  // namespace

int probe_display_file(const char* name)
{
    if (strchr(last_path_component(name), '.')) {
        // Here the result is a number of matches, not flag bits: three matching files give 3.
        if (strchr(last_path_component(name), '?')) return count_matches(name);
        return readable(name) ? DISPF_EXISTS : 0;
    }
    char pattern[300];
    int n = snprintf(pattern, sizeof pattern, "%s.*", name);
    // A truncated pattern would search for another name.
    if (n < 0 || static_cast<size_t>(n) >= sizeof pattern) return 0;
    int bits = 0;
    DOSFIND f;
    for (int r = find_first(pattern, 0, &f); r == 0; r = find_next(&f)) bits |= bit_of_found_name(f.name);
    return bits;
}
