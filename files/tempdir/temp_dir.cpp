/*
 * Empties a directory tree on the host while leaving the directory itself in place, and waits for
 * the copy lock. A DOS path is checked and converted first; then two functions call each other,
 * one walking a directory and the other removing a single entry, going down into subdirectories.
 * The first failure ends the whole walk with -1, and what was deleted before it stays deleted.
 */
#include "files/tempdir/temp_dir.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/fileio/activity.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_error.h"
#include "session/nodes/node_messages.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

// The starting directory is depth 0; a directory deeper than 64 makes the deletion fail instead of
// recursing on.
constexpr int MAX_DEPTH = 64;

int16_t empty_host_dir(const char* dir, const char* keep, int depth);

int16_t remove_entry(const char* path, int depth)
{
    struct stat st;
    // lstat does not follow symbolic links, so a link to a directory is unlinked itself and its
    // target's contents are left alone.
    if (lstat(path, &st) != 0) return static_cast<int16_t>(record_host_error("lstat", path, "delete_dir_tree"));
    if (S_ISDIR(st.st_mode)) {
        // A directory without write or search rights for us is opened up
        // first, as DOS clears read-only attributes before deleting.
        if ((st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR)) chmod(path, st.st_mode | S_IRWXU);
        // No keep name is passed down: it protects an entry of the top directory only. rmdir needs
        // the directory empty, so this comes first.
        if (empty_host_dir(path, nullptr, depth + 1) != 0) return -1;
        if (rmdir(path) != 0) return static_cast<int16_t>(record_host_error("rmdir", path, "delete_dir_tree"));
        return 0;
    }
    if (unlink(path) != 0) return static_cast<int16_t>(record_host_error("unlink", path, "delete_dir_tree"));
    return 0;
}

int16_t empty_host_dir(const char* dir, const char* keep, int depth)
{
    if (depth > MAX_DEPTH) return -1;
    DIR* d = opendir(dir);
    if (d == nullptr) return static_cast<int16_t>(record_host_error("opendir", dir, "delete_dir_tree"));
    int16_t result = 0;
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (keep != nullptr && keep[0] != '\0' && strcasecmp(e->d_name, keep) == 0) continue;
        char path[HOST_PATH_MAX];
        // A cut path could name a different entry, so one that does not fit stops the walk.
        if (snprintf(path, sizeof path, "%s/%s", dir, e->d_name) >= static_cast<int>(sizeof path)) {
            result = -1;
            break;
        }
        // Leaves by break rather than return so that the directory handle is still closed.
        if (remove_entry(path, depth) != 0) {
            result = -1;
            break;
        }
    }
    closedir(d);
    return result;
}

// True for a path that names no directory of its own: empty, or a drive's
// root ("C:\\", "\\", "C:"). Emptying one of those would wipe everything on
// the drive, so an unset or mistyped directory setting is refused.
bool is_root_or_empty(const char* directory)
{
    const char* p = directory;
    // "C:\" is used up by the drive and slash skips and counts as a root; "C:\TEMP" stops at the T
    // and does not.
    if (isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p += 2;
    while (*p == '\\' || *p == '/') ++p;
    return *p == '\0';
}

}  // namespace

int16_t delete_dir_tree(const char* directory, const char* keep)
{
    if (directory == nullptr || is_root_or_empty(directory)) return -1;
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(directory, host, sizeof host) != 0) return -1;
    size_t len = strlen(host);
    while (len > 1 && host[len - 1] == '/') host[--len] = '\0';
    // Checked again after conversion, because a DOS path that looks harmless may still map to the
    // host's root.
    if (strcmp(host, "/") == 0) return -1;
    return empty_host_dir(host, keep, 0);
}

int16_t clear_temp_dir()
{
    char dir[DOS_PATH_SIZE];
    if (make_path(dir, "", DIR_TEMP) != 0) return -1;
    return delete_dir_tree(dir, "");
}

void wait_copy_lock()
{
    // Node 0 neither waits nor sets the activity.
    if (run_state().node_number == 0) return;
    while (check_copy_lock() != 0 && !run_state().session.logged_off) host_sleep_ms(1000);
    // Reached when the lock is free, but also when the session logged off during the wait.
    set_activity(ACT_COPY_FILES);
}
