/*
 * Stores how far each user has read in each area, as fixed-size records placed by user number.
 * Changes take the area's index lock before opening the last-read file, while plain reads take no
 * lock. Setting one record may create or lengthen the file, whereas the bulk resets touch only
 * records already there. The calls for the session user pass that user's number on to the general
 * ones.
 */
#include "store/msgbase/lastread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "store/msgbase/msgbase.h"
#include "store/msgbase/msgbase_internal.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int64_t RECORD = sizeof(LASTREAD);

int64_t record_offset(uint16_t user_number) { return static_cast<int64_t>(user_number) * RECORD; }

// Holds the area's index lock (when the area has an index) for one change.
struct LRLOCK {
    int fd = -1;
    explicit LRLOCK(int16_t area)
    {
        // fd is set back to -1 on failure so that the destructor closes only a descriptor this
        // object holds.
        if (lock_area_index(area, &fd) != MSG_OK) fd = -1;
    }
    ~LRLOCK()
    {
        if (fd >= 0) close(fd);
    }
};

int64_t file_size(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

// Pads with zero records from the last whole record up to the offset.
bool pad_to(int fd, int64_t offset)
{
    int64_t size = file_size(fd);
    if (size < 0) return false;
    if (size >= offset + RECORD) return true;
    static const char ZEROS[RECORD] = {};
    // Starting at the last whole record overwrites a torn tail. With 7 bytes and user 4 (offset
    // 12), zero records go to 6 and 9, and the caller then writes the real one at 12.
    for (int64_t at = size - size % RECORD; at < offset; at += RECORD)
        if (!write_at(fd, ZEROS, RECORD, at)) return false;
    return true;
}

bool write_record(int fd, uint16_t user_number, uint16_t last_read, uint8_t flags)
{
    LASTREAD r{last_read, flags};
    return write_at(fd, &r, sizeof r, record_offset(user_number));
}

// The record when it exists wholly.
bool read_record(int fd, uint16_t user_number, LASTREAD* r)
{
    int64_t at = record_offset(user_number);
    int64_t size = file_size(fd);
    // A record cut off by the end of the file counts as missing; the -1 of a failed file_size
    // fails the same test.
    return size >= at + RECORD && read_at(fd, r, sizeof *r, at);
}

}  // namespace

void get_lastread(int16_t area, uint16_t* last_read, uint8_t* flags, uint16_t user_number)
{
    *last_read = 0;
    *flags = 0;
    char path[MSG_PATH_SIZE];
    make_msg_area_path(path, area, MSGPATH_LR);
    int fd = path[0] ? host_open(path, O_RDONLY, 0) : -1;
    if (fd < 0) return;
    LASTREAD r;
    if (read_record(fd, user_number, &r)) {
        *last_read = r.last_read;
        *flags = r.flags;
    }
    close(fd);
}

int set_lastread(int16_t area, uint16_t last_read, uint8_t flags, uint16_t user_number)
{
    if (!valid_msg_area(area)) return -1;
    // The lock comes before the open because a pack renames a new last-read file into place, and a
    // descriptor opened earlier could refer to the replaced one. It is released on return, after
    // fd is closed.
    LRLOCK lock(area);
    char path[MSG_PATH_SIZE];
    make_msg_area_path(path, area, MSGPATH_LR);
    int fd = path[0] ? host_open(path, O_RDWR | O_CREAT, 0644) : -1;
    if (fd < 0) return -1;
    bool ok = pad_to(fd, record_offset(user_number)) && write_record(fd, user_number, last_read, flags);
    if (!ok) log_host_failure("set_lastread");
    close(fd);
    return ok ? 0 : -1;
}

void get_my_lastread(int16_t area, uint16_t* last_read, uint8_t* flags)
{
    get_lastread(area, last_read, flags, run_state().session.user.user_number);
}

int set_my_lastread(int16_t area, uint16_t last_read, uint8_t flags)
{
    const USERREC& user = run_state().session.user;
    if (user.flags & USERF_GUEST) return 1;
    return set_lastread(area, last_read, static_cast<uint8_t>(flags & LASTREAD_SKIP_COMBINED), user.user_number);
}

void reset_lastread(int16_t area, uint16_t user_number)
{
    if (!valid_msg_area(area)) {
        clear_user_lastreads(0, user_number);
        return;
    }
    uint16_t last;
    uint8_t flags;
    // The flags are read first because set_lastread writes the whole record. A missing record
    // reads as flags 0 and is then created.
    get_lastread(area, &last, &flags, user_number);
    set_lastread(area, 0, flags, user_number);
}

void clear_user_lastreads(int clear_flags, uint16_t user_number)
{
    char pattern[MSG_PATH_SIZE];
    if (make_path(pattern, sizeof pattern, "*.lr", DIR_MSGBASE) != 0) return;
    DOSFIND found;
    for (int r = find_first(pattern, 0, &found); r == 0; r = find_next(&found)) {
        int area = area_of_file_name(found.name);
        if (area < 0) continue;
        LRLOCK lock(static_cast<int16_t>(area));
        char path[MSG_PATH_SIZE];
        make_msg_area_path(path, static_cast<int16_t>(area), MSGPATH_LR);
        // Opened without O_CREAT, and written only where the user's record is whole, so the file
        // keeps its length.
        int fd = host_open(path, O_RDWR, 0);
        if (fd < 0) continue;
        LASTREAD rec;
        if (read_record(fd, user_number, &rec)) write_record(fd, user_number, 0, clear_flags ? uint8_t{0} : rec.flags);
        close(fd);
    }
}

void reset_user_lastreads(const USERREC* user) { clear_user_lastreads(1, user->user_number); }

void reset_area_lastreads(int16_t area)
{
    if (!valid_msg_area(area)) return;
    LRLOCK lock(area);
    char path[MSG_PATH_SIZE];
    make_msg_area_path(path, area, MSGPATH_LR);
    int fd = path[0] ? host_open(path, O_RDWR, 0) : -1;
    if (fd < 0) return;
    // A short tail is left out of the count, and a size of -1 divides to 0, so the loop then does
    // not run.
    int64_t count = file_size(fd) / RECORD;
    for (int64_t i = 0; i < count; i++) {
        LASTREAD rec;
        if (!read_at(fd, &rec, sizeof rec, i * RECORD)) break;
        rec.last_read = 0;
        if (!write_at(fd, &rec, sizeof rec, i * RECORD)) break;
    }
    close(fd);
}
