#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/dos_path.h"
#include "platform/host/host_error.h"
#include "platform/host/host_shutdown.h"
#include "platform/host/share_lock.h"
#include "store/logs/logs.h"
#include "store/msgbase/attachments.h"
#include "store/msgbase/msgbase.h"
#include "store/msgbase/msgbase_internal.h"

namespace {

// The writer lock byte: below the share-mode markers, far past any data.
constexpr off_t WRITER_LOCK_BYTE = SHARE_MARK_R - 1;
constexpr uint32_t MAX_HEADERS = 65535;

bool exists(const char* path) { return path[0] && host_exists(path) == 1; }

void drop(const char* path)
{
    if (exists(path) && host_unlink(path) != 0) log_host_failure("recover_msg_pack");
}

bool move_into_place(const char* from, const char* to)
{
    if (!exists(from)) return true;
    if (host_rename(from, to) == 0) return true;
    log_host_failure("recover_msg_pack");
    return false;
}

// Any file of a pack still beside the area.
bool pack_left_over(int16_t area)
{
    for (int16_t kind : {MSGPATH_NEW_DTA, MSGPATH_NEW_IDX, MSGPATH_NEW_LR, MSGPATH_ATTACH_MOVES}) {
        char path[MSG_PATH_SIZE];
        make_msg_area_path(path, area, kind);
        if (exists(path)) return true;
    }
    return false;
}

int fail_hold(MSGAREAHOLD* hold, int result)
{
    release_msg_area(hold);
    return result;
}

// The index holds one more header than msg_count says, numbered
// last_number + 1: a post ended between its header and its record.
bool is_cut_short_post(MSGAREAHOLD* hold, uint32_t headers)
{
    if (headers != static_cast<uint32_t>(hold->record.msg_count) + 1) return false;
    MSGHDR last;
    if (read_msg_header(hold, headers - 1, &last) != MSG_OK) return false;
    return last.number == static_cast<uint16_t>(hold->record.last_number + 1) && last.number != 0;
}

// Checks the index against its layout and its record.
int check_index(MSGAREAHOLD* hold, const char* idx_path, int64_t size)
{
    int64_t body = size - MSGHDR_FIRST_OFFSET;
    if (body < 0 || body % static_cast<int64_t>(sizeof(MSGHDR)) != 0) {
        log_error("Message area file %s: length %lld is not 960 + k x 296", idx_path, static_cast<long long>(size));
        return MSG_BAD_FILE;
    }
    int64_t headers = body / static_cast<int64_t>(sizeof(MSGHDR));
    if (headers > MAX_HEADERS) {
        log_error("Message area file %s holds %lld headers, more than 65535", idx_path,
                  static_cast<long long>(headers));
        return MSG_BAD_FILE;
    }
    if (!read_at(hold->idx_fd, &hold->record, sizeof hold->record, 0)) {
        log_host_failure("hold_msg_area");
        return MSG_IO_ERROR;
    }
    hold->header_count = static_cast<uint32_t>(headers);
    if (hold->record.msg_count == hold->header_count) return MSG_OK;
    if (is_cut_short_post(hold, hold->header_count)) {
        hold->record.msg_count = static_cast<uint16_t>(hold->header_count);
        hold->record.last_number = static_cast<uint16_t>(hold->record.last_number + 1);
        log_error("Message area %d: the record of a post cut short completed", hold->area);
        return write_msg_area_record(hold);
    }
    log_error("Message area file %s: msg_count %u does not fit its %u headers", idx_path, hold->record.msg_count,
              hold->header_count);
    return MSG_BAD_FILE;
}

}  // namespace

bool read_at(int fd, void* buf, size_t len, int64_t offset)
{
    char* p = static_cast<char*>(buf);
    while (len > 0) {
        ssize_t n = pread(fd, p, len, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            record_host_error("pread", "", "read_at");
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool write_at(int fd, const void* buf, size_t len, int64_t offset)
{
    const char* p = static_cast<const char*>(buf);
    while (len > 0) {
        ssize_t n = pwrite(fd, p, len, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            record_host_error("pwrite", "", "write_at");
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

bool sync_fd(int fd, const char* path)
{
    if (fsync(fd) == 0) return true;
    record_host_error("fsync", path, "sync_fd");
    log_host_failure("sync_fd");
    return false;
}

bool write_new_file(const char* path, const void* data, size_t len)
{
    int fd = host_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        log_host_failure("write_new_file");
        return false;
    }
    bool ok = (len == 0 || write_at(fd, data, len, 0));
    if (!ok) log_host_failure("write_new_file");
    ok = ok && sync_fd(fd, path);
    if (close(fd) != 0 && ok) {
        record_host_error("close", path, "write_new_file");
        log_host_failure("write_new_file");
        ok = false;
    }
    return ok;
}

void log_host_failure(const char* place)
{
    char text[400];
    format_host_error(last_host_error(), text, sizeof text);
    log_error("%s: %s", place, text);
}

bool take_writer_lock(int fd)
{
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = WRITER_LOCK_BYTE;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, F_OFD_SETLKW, &fl) == 0) return true;
        if (errno != EINTR || shutdown_requested()) {
            record_host_error("fcntl", "", "take_writer_lock");
            return false;
        }
    }
}

bool still_names(int fd, const char* path)
{
    struct stat a, b;
    if (fstat(fd, &a) != 0 || host_stat(path, &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Finishes the attachment moves of a committed pack, then drops the list.
bool finish_attach_moves(int16_t area, const char* path)
{
    if (!exists(path)) return true;
    int fd = host_open(path, O_RDONLY, 0);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        log_host_failure("recover_msg_pack");
        if (fd >= 0) close(fd);
        return false;
    }
    std::vector<ATTACHMOVE> moves(static_cast<size_t>(st.st_size) / sizeof(ATTACHMOVE));
    bool ok = moves.empty() || read_at(fd, moves.data(), moves.size() * sizeof(ATTACHMOVE), 0);
    close(fd);
    if (!ok) {
        log_host_failure("recover_msg_pack");
        return false;
    }
    apply_attach_moves(area, moves.data(), moves.size());
    drop(path);
    return !exists(path);
}

// A pack writes "%d.dtn", "%d.idn", "%d.lrn" and "%d.atn" (its moves of
// attachment directories), then renames the texts into place, carries out
// and drops the moves, and renames the last-read records and the index:
//   "%d.dtn" present       nothing is live yet: the new files are dropped
//                          ("%d.dtn" last, so the state stays readable);
//   "%d.dtn" gone          the new texts are live: the rest is done.
bool recover_msg_pack(int16_t area)
{
    if (!pack_left_over(area)) return true;
    char idx[MSG_PATH_SIZE], lr[MSG_PATH_SIZE], new_idx[MSG_PATH_SIZE], new_dta[MSG_PATH_SIZE], new_lr[MSG_PATH_SIZE];
    char moves[MSG_PATH_SIZE];
    make_msg_area_path(idx, area, MSGPATH_IDX);
    make_msg_area_path(lr, area, MSGPATH_LR);
    make_msg_area_path(new_idx, area, MSGPATH_NEW_IDX);
    make_msg_area_path(new_dta, area, MSGPATH_NEW_DTA);
    make_msg_area_path(new_lr, area, MSGPATH_NEW_LR);
    make_msg_area_path(moves, area, MSGPATH_ATTACH_MOVES);
    if (exists(new_dta)) {
        log_error("Message area %d: a pack cut short is undone", area);
        drop(moves);
        drop(new_lr);
        drop(new_idx);
        drop(new_dta);
        return !exists(new_dta);
    }
    log_error("Message area %d: a pack cut short is finished", area);
    return finish_attach_moves(area, moves) && move_into_place(new_lr, lr) && move_into_place(new_idx, idx);
}

int lock_area_index(int16_t area, int* fd_out)
{
    *fd_out = -1;
    char idx[MSG_PATH_SIZE];
    make_msg_area_path(idx, area, MSGPATH_IDX);
    if (!idx[0]) return MSG_NO_AREA;
    for (;;) {
        int fd = host_open(idx, O_RDWR, 0);
        if (fd < 0) {
            if (errno == ENOENT) return MSG_NO_AREA;
            log_host_failure("lock_area_index");
            return MSG_IO_ERROR;
        }
        if (!take_writer_lock(fd)) {
            log_host_failure("lock_area_index");
            close(fd);
            return MSG_IO_ERROR;
        }
        if (!still_names(fd, idx)) {
            close(fd);
            continue;
        }
        if (!pack_left_over(area)) {
            *fd_out = fd;
            return MSG_OK;
        }
        // A recovery that leaves a file of the pack behind would come back
        // here without end: it is a failure.
        bool recovered = recover_msg_pack(area) && !pack_left_over(area);
        close(fd);
        if (!recovered) {
            log_error("Message area %d: a pack cut short could not be put right", area);
            return MSG_IO_ERROR;
        }
    }
}

namespace {

// The first steps of a hold and of a view: the index locked and checked,
// its descriptor (which holds the lock) in hold->idx_fd.
int lock_checked_index(MSGAREAHOLD* hold, int16_t area, char* idx, char* dta)
{
    *hold = MSGAREAHOLD{};
    hold->area = area;
    hold->idx_fd = hold->dta_fd = -1;
    if (!valid_msg_area(area)) return MSG_NO_AREA;
    make_msg_area_path(idx, area, MSGPATH_IDX);
    make_msg_area_path(dta, area, MSGPATH_DTA);
    int r = lock_area_index(area, &hold->idx_fd);
    if (r != MSG_OK) return r;
    struct stat ist;
    if (fstat(hold->idx_fd, &ist) != 0) {
        record_host_error("fstat", idx, "hold_msg_area");
        log_host_failure("hold_msg_area");
        return fail_hold(hold, MSG_IO_ERROR);
    }
    r = check_index(hold, idx, ist.st_size);
    return r == MSG_OK ? MSG_OK : fail_hold(hold, r);
}

}  // namespace

int hold_msg_area(MSGAREAHOLD* hold, int16_t area)
{
    char idx[MSG_PATH_SIZE], dta[MSG_PATH_SIZE];
    int r = lock_checked_index(hold, area, idx, dta);
    if (r != MSG_OK) return r;
    hold->dta_fd = host_open(dta, O_RDWR | O_CREAT, 0644);
    struct stat dst;
    if (hold->dta_fd < 0 || !take_writer_lock(hold->dta_fd) || fstat(hold->dta_fd, &dst) != 0) {
        log_host_failure("hold_msg_area");
        return fail_hold(hold, MSG_IO_ERROR);
    }
    hold->dta_size = dst.st_size;
    return MSG_OK;
}

void release_msg_area(MSGAREAHOLD* hold)
{
    // Closing a descriptor ends its open-file-description locks; the text
    // lock goes first, against the order in which they were taken.
    if (hold->dta_fd >= 0) close(hold->dta_fd);
    if (hold->idx_fd >= 0) close(hold->idx_fd);
    hold->dta_fd = hold->idx_fd = -1;
}

int write_msg_area_record(MSGAREAHOLD* hold)
{
    if (write_at(hold->idx_fd, &hold->record, sizeof hold->record, 0)) return MSG_OK;
    log_host_failure("write_msg_area_record");
    return MSG_IO_ERROR;
}

int view_msg_area(MSGAREAHOLD* hold, int16_t area)
{
    char idx[MSG_PATH_SIZE], dta[MSG_PATH_SIZE];
    int r = lock_checked_index(hold, area, idx, dta);
    if (r != MSG_OK) return r;
    // Both files are opened while the lock is held, so they are one pair:
    // a later pack renames new files in and leaves these as they are.
    int lock_fd = hold->idx_fd;
    hold->idx_fd = host_open(idx, O_RDONLY, 0);
    hold->dta_fd = host_open(dta, O_RDONLY, 0);
    close(lock_fd);
    if (hold->idx_fd < 0) {
        log_host_failure("view_msg_area");
        return fail_hold(hold, MSG_IO_ERROR);
    }
    struct stat dst;
    if (hold->dta_fd >= 0 && fstat(hold->dta_fd, &dst) == 0) hold->dta_size = dst.st_size;
    return MSG_OK;
}
