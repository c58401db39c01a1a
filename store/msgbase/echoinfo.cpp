/*
 * Keeps the list of messages waiting for export as a flat file of (area, number) entries. Writers
 * lock the file first, then either append one entry in place or write a whole new list and rename
 * it over the old one. A rebuild scans the area indexes for pending headers, while a consumer runs
 * a callback over the entries it read and stores what survives. The query for pending entries
 * takes no lock and reads whatever list the path names at that moment.
 */
#include "store/msgbase/echoinfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "store/logs/logs.h"
#include "store/msgbase/msgbase.h"
#include "store/msgbase/msgbase_internal.h"
#include "store/paths/paths.h"

namespace {

// The list's own writer lock, as the area files have theirs: a rewrite
// renames a new list in, so a waiting holder re-opens the list it locked.
// create: make the list when it is missing. The descriptor, or -1.
int lock_echoinfo(const char* path, bool create)
{
    for (;;) {
        int fd = host_open(path, O_RDWR | (create ? O_CREAT : 0), 0644);
        if (fd < 0) return -1;
        if (!take_writer_lock(fd)) {
            close(fd);
            return -1;
        }
        // The list may have been replaced or deleted while this call waited, leaving the lock on a
        // file the path no longer names. Going round again locks the current one; with create
        // false and the list gone, the open fails and ends the loop.
        if (still_names(fd, path)) return fd;
        close(fd);
    }
}

bool echo_area(int16_t area)
{
    MSGAREA a;
    if (read_msg_area(&a, area) != 0) return false;
    uint16_t type = msg_area_echo_type(a);
    return type == AREA_ECHOMAIL || type == AREA_NETMAIL;
}

std::vector<ECHOINFO> read_entries(int fd)
{
    std::vector<ECHOINFO> out;
    struct stat st;
    if (fstat(fd, &st) != 0) return out;
    // Integer division ignores a torn tail: 10 bytes hold two 4-byte entries, and the last 2 bytes
    // are not read.
    size_t count = static_cast<size_t>(st.st_size) / sizeof(ECHOINFO);
    out.resize(count);
    if (count && !read_at(fd, out.data(), count * sizeof(ECHOINFO), 0)) out.clear();
    return out;
}

// Replaces the list (held through fd) by entries, or deletes it when none.
bool replace_list(const char* path, const std::vector<ECHOINFO>& entries)
{
    if (entries.empty()) {
        if (host_unlink(path) == 0) return true;
        log_host_failure("echoinfo");
        return false;
    }
    char fresh[MSG_PATH_SIZE];
    if (make_path(fresh, sizeof fresh, "echoinfo.new", DIR_MSGBASE) != 0) return false;
    // The new list is complete before the rename, so a failed write leaves the old one in place.
    if (!write_new_file(fresh, entries.data(), entries.size() * sizeof(ECHOINFO))) return false;
    if (host_rename(fresh, path) == 0) return true;
    log_host_failure("echoinfo");
    return false;
}

void add_area_entries(int16_t area, std::vector<ECHOINFO>* out)
{
    if (!echo_area(area)) return;
    MSGAREAHOLD view;
    if (view_msg_area(&view, area) != MSG_OK) return;
    for (uint32_t slot = 0; slot < view.header_count; slot++) {
        MSGHDR h;
        // An unreadable header ends the scan of this area, but the entries already collected stay.
        if (read_msg_header(&view, slot, &h) != MSG_OK) break;
        if ((h.attr & MSGATTR_SENT) == 0 && (h.status & MSGSTATUS_DELETED) == 0) out->push_back({area, h.number});
    }
    release_msg_area(&view);
}

}  // namespace

void make_echoinfo_path(char* out)
{
    if (make_path(out, MSG_PATH_SIZE, "echoinfo.dat", DIR_MSGBASE) != 0) out[0] = '\0';
}

int append_echoinfo(int16_t area, uint16_t number)
{
    char path[MSG_PATH_SIZE];
    make_echoinfo_path(path);
    int fd = path[0] ? lock_echoinfo(path, true) : -1;
    if (fd < 0) {
        log_file_error(path, errno);
        return -1;
    }
    struct stat st;
    ECHOINFO e{area, number};
    // A torn entry left by a crashed appender is overwritten, not followed.
    bool ok = fstat(fd, &st) == 0 && write_at(fd, &e, sizeof e, st.st_size - st.st_size % 4);
    if (!ok) log_file_error(path, errno);
    close(fd);
    return ok ? 0 : -1;
}

int rebuild_echoinfo()
{
    char path[MSG_PATH_SIZE], pattern[MSG_PATH_SIZE];
    make_echoinfo_path(path);
    make_msg_area_path(pattern, 0, MSGPATH_ALL_IDX);
    // Held through the whole scan, so an append made meanwhile waits; once the new list is renamed
    // in, that appender finds its locked file replaced and opens the new one.
    int fd = path[0] ? lock_echoinfo(path, true) : -1;
    if (fd < 0) {
        log_file_error(path, errno);
        return -1;
    }
    std::vector<ECHOINFO> entries;
    DOSFIND found;
    for (int r = find_first(pattern, 0, &found); r == 0; r = find_next(&found)) {
        int area = area_of_file_name(found.name);
        if (area >= 0) add_area_entries(static_cast<int16_t>(area), &entries);
    }
    // The rebuilt list always exists, empty when nothing is pending.
    char fresh[MSG_PATH_SIZE];
    bool ok = make_path(fresh, sizeof fresh, "echoinfo.new", DIR_MSGBASE) == 0 &&
              write_new_file(fresh, entries.data(), entries.size() * sizeof(ECHOINFO));
    if (ok && host_rename(fresh, path) != 0) {
        log_host_failure("rebuild_echoinfo");
        ok = false;
    }
    close(fd);
    return ok ? 0 : -1;
}

int is_area_in_group(int16_t area, int group)
{
    MSGAREA a;
    if (read_msg_area(&a, area) != 0) return 0;
    for (uint8_t g : a.groups)
        if (g == group) return 1;
    return 0;
}

int check_echo_posted(int group, int kind)
{
    char path[MSG_PATH_SIZE];
    make_echoinfo_path(path);
    int fd = path[0] ? host_open(path, O_RDONLY, 0) : -1;
    if (fd < 0) return 0;
    std::vector<ECHOINFO> entries = read_entries(fd);
    close(fd);
    for (const ECHOINFO& e : entries) {
        if (e.number == 0) continue;
        bool marked = e.area >= ECHOINFO_EXPORTED;
        if (marked != (kind == 1)) continue;
        // A group byte cannot reach 256, so that value is free to mean any group, and it skips
        // reading the area record.
        if (group == 256 || is_area_in_group(e.area, group)) return 1;
    }
    return 0;
}

int consume_echoinfo(ECHOHANDLER handle, void* context)
{
    char path[MSG_PATH_SIZE];
    make_echoinfo_path(path);
    if (!path[0] || !host_exists(path)) return 0;
    int fd = lock_echoinfo(path, false);
    // Another consumer can delete the list after the existence check, so ENOENT counts as nothing
    // pending.
    if (fd < 0) return errno == ENOENT ? 0 : (log_file_error(path, errno), -1);
    std::vector<ECHOINFO> entries = read_entries(fd);
    for (ECHOINFO& e : entries)
        if (e.number != 0 && e.area >= 0 && e.area <= MSG_AREA_MAX) handle(&e, context);
    std::vector<ECHOINFO> kept;
    // Entries the handler was not given, such as those with an area above MSG_AREA_MAX, are kept
    // as they were. Only number 0 removes one, whether the handler set it or it was stored that
    // way.
    for (const ECHOINFO& e : entries)
        if (e.number != 0) kept.push_back(e);
    bool ok = replace_list(path, kept);
    close(fd);
    return ok ? 0 : -1;
}
