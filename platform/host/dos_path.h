// DOS-form paths at the host boundary.
//
// Records keep paths as DOS writes them ("C:\VELNOR\MSGBASE\1.IDX"). Before
// any host call they go through dos_to_host_path: the drive letter picks a
// host directory from the drive map, '\' and '/' both separate components,
// "." and ".." are resolved (a ".." above the drive's root is refused), and
// each component that does not exist under its exact name is looked up
// without regard to case. A component that exists in no case keeps the
// spelling the program gave it, so new files get the name as spelled.
//
// Drive map: every letter maps to one root directory (VLNR_ROOT, default
// "/"); VLNR_DRIVE_<letter>=/path maps a single letter elsewhere. The
// environment is read on first use; set_drive_root overrides it.
#pragma once

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

constexpr size_t HOST_PATH_MAX = 4096;

// Maps drive ('A'..'Z', either case) to host_dir; null puts the letter back
// on the default root. host_dir must be absolute. Returns 0 or -1.
int set_drive_root(char drive, const char* host_dir);
// Sets the root that every letter without its own mapping uses.
int set_default_drive_root(const char* host_dir);
// Forgets every setting and reads the environment again.
void reset_drive_map();
// The host directory of a drive (never null for A..Z; null otherwise).
const char* get_drive_root(char drive);
// Drive of paths that name none ("\VELNOR" or "MSGBASE\1.IDX"); default C.
void set_current_drive(char drive);
char get_current_drive();

// Translates a DOS path. Returns 0, or -1 with errno: EACCES when the path
// leaves its drive's root, EINVAL for a bad drive, ENAMETOOLONG.
int dos_to_host_path(const char* dos_path, char* host_path, size_t size);
// The same, also giving the lstat of the translated path (st_mode 0 when
// nothing exists there), so callers need not stat it again.
int dos_to_host_path_stat(const char* dos_path, char* host_path, size_t size, struct stat* st);
// Puts a host path back into DOS form ("C:\VELNOR\NODE2"), choosing the drive
// whose root holds it (the current drive first). Returns 0, or -1 (ENOENT:
// no drive holds it; ENAMETOOLONG).
int host_to_dos_path(const char* host_path, char* dos_path, size_t size);
// The program's own directory in DOS form with a trailing backslash, from
// /proc/self/exe. Returns 0 or -1.
int get_program_dir(char* dos_path, size_t size);

// The modes the data tree is created with: the board's own group may read
// it, nobody else (caller names, cities and logs are in it); secrets are the
// owner's alone.
inline constexpr mode_t DATA_FILE_MODE = 0640;
inline constexpr mode_t SECRET_FILE_MODE = 0600;
inline constexpr mode_t DATA_DIR_MODE = 0750;

// Host calls on DOS paths. Every descriptor is O_CLOEXEC. Failures return -1
// and are recorded with record_host_error.
int host_open(const char* dos_path, int flags, mode_t mode);
int host_stat(const char* dos_path, struct stat* st);
int host_exists(const char* dos_path);  // 1 exists, 0 not (or bad path)
int host_mkdir(const char* dos_path, mode_t mode);
int host_rmdir(const char* dos_path);
int host_unlink(const char* dos_path);
int host_rename(const char* dos_from, const char* dos_to);
int host_chdir(const char* dos_path);
// Free bytes for an unprivileged writer on the file system that holds
// dos_path ("D:\\" for a drive), or -1.
long long host_free_bytes(const char* dos_path);
