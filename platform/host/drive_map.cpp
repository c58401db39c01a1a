/*
 * Turns a drive letter into a host directory through one process-wide table, which also holds the
 * current drive. The setters and getters load it from the environment on first use, so a setting
 * made in code comes later and wins. Roots are handed out as pointers into the table, so a later
 * set or reset changes the text a caller still points at.
 */
#include "platform/host/dos_path.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int DRIVE_COUNT = 26;

struct DRIVEMAP {
    bool loaded;
    char default_root[HOST_PATH_MAX];
    char roots[DRIVE_COUNT][HOST_PATH_MAX];  // empty: use default_root
    char current_drive;
};

DRIVEMAP drive_map;

// Copies an absolute host directory without trailing slashes ("/" stays).
int copy_root(char* dst, const char* src)
{
    if (!src || src[0] != '/') {
        errno = EINVAL;
        return -1;
    }
    size_t n = strlen(src);
    while (n > 1 && src[n - 1] == '/') n--;
    // Checked before the copy, so a refused path leaves dst as it was; load_from_environment
    // relies on this to keep "/" when VLNR_ROOT is unusable.
    if (n >= HOST_PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(dst, src, n);
    dst[n] = 0;
    return 0;
}

int drive_index(char drive)
{
    int c = toupper(static_cast<unsigned char>(drive));
    return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

void load_from_environment()
{
    drive_map = DRIVEMAP{};
    drive_map.loaded = true;
    drive_map.current_drive = 'C';
    strcpy(drive_map.default_root, "/");
    const char* root = getenv("VLNR_ROOT");
    if (root) copy_root(drive_map.default_root, root);
    char name[] = "VLNR_DRIVE_A";
    for (int i = 0; i < DRIVE_COUNT; i++) {
        // sizeof counts the closing NUL: the array is 13 long, so index 11 is the letter.
        name[sizeof name - 2] = char('A' + i);
        const char* dir = getenv(name);
        if (dir) copy_root(drive_map.roots[i], dir);
    }
}

void ensure_loaded()
{
    if (!drive_map.loaded) load_from_environment();
}

}  // namespace

int set_drive_root(char drive, const char* host_dir)
{
    ensure_loaded();
    int i = drive_index(drive);
    if (i < 0) {
        errno = EINVAL;
        return -1;
    }
    if (!host_dir) {
        drive_map.roots[i][0] = 0;
        return 0;
    }
    return copy_root(drive_map.roots[i], host_dir);
}

int set_default_drive_root(const char* host_dir)
{
    ensure_loaded();
    return copy_root(drive_map.default_root, host_dir);
}

void reset_drive_map() { load_from_environment(); }

const char* get_drive_root(char drive)
{
    ensure_loaded();
    int i = drive_index(drive);
    if (i < 0) return nullptr;
    // The fallback is made at lookup, so a changed default reaches every unmapped letter at once.
    return drive_map.roots[i][0] ? drive_map.roots[i] : drive_map.default_root;
}

void set_current_drive(char drive)
{
    ensure_loaded();
    if (drive_index(drive) >= 0) drive_map.current_drive = char(toupper(static_cast<unsigned char>(drive)));
}

char get_current_drive()
{
    ensure_loaded();
    return drive_map.current_drive;
}
