/*
 * Keeps a flag byte and a kernel lock per node in a shared lock file, and lets another process
 * test for live holders or wait them out. lock_message_base opens the file, locks byte node - 1,
 * checks that the path still names that file, writes the flag and parks the descriptor in
 * held_fds. unlock_message_base takes the descriptor back, clears the flag and deletes the file if
 * no other lock is left. The kernel lock, not the byte, tells who is alive, so the descriptor must
 * stay open while the lock is meant to last.
 */
#include "store/msgbase/msgbase_lock.h"

#include "platform/context/session_link.h"
#include "store/logs/logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_error.h"

namespace {

constexpr int MAX_NODE = 255;
constexpr int OPEN_TRIES = 20;
constexpr int32_t BUSY_PAUSE_MS = 50;

// Indexed by the node number itself, so slot 0 stays unused; -1 means this process holds nothing
// for that node.
int held_fds[MAX_NODE + 1];
bool fds_ready = false;

int& held_fd(int16_t node)
{
    // 0 is a valid descriptor, so the zero-filled array must be set to -1 before a slot is first
    // read.
    if (!fds_ready) {
        for (int& fd : held_fds) fd = -1;
        fds_ready = true;
    }
    return held_fds[node];
}

void log_text(const char* text) { log_error("%s", text); }

// Write lock on [start, start + len); len 0 means to the end of any file.
int set_lock(int fd, short type, off_t start, off_t len)
{
    // The zeroing matters for l_pid too: the F_OFD commands require it to be 0.
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    return fcntl(fd, F_OFD_SETLK, &fl);
}

// Asks whether a write lock on the whole file would be refused. The query takes no lock, so a
// read-only descriptor is enough.
bool someone_holds(int fd)
{
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// True while the descriptor still names the file at the path (an unlocker
// may have deleted it between our open and our lock).
bool still_linked(int fd, const char* lock_path)
{
    struct stat a, b;
    if (fstat(fd, &a) != 0 || host_stat(lock_path, &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool write_flag(int fd, int16_t node, uint8_t value)
{
    off_t at = node - 1;
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    static const uint8_t ZEROS[MAX_NODE] = {};
    // Fills the gap with zeros so that the nodes in between read as not set: with 2 bytes in the
    // file and node 5, bytes 2 and 3 are zeroed before byte 4 is written.
    if (st.st_size < at && pwrite(fd, ZEROS, static_cast<size_t>(at - st.st_size), st.st_size) < 0) return false;
    return pwrite(fd, &value, 1, at) == 1 && fsync(fd) == 0;
}

bool any_flag_set(int fd, int16_t except_node)
{
    uint8_t buf[MAX_NODE + 1];
    ssize_t n = pread(fd, buf, sizeof buf, 0);
    for (ssize_t i = 0; i < n; ++i) {
        // A failed read gives n = -1, so the loop does not run and no flag is reported.
        if (i != except_node - 1 && buf[i] != 0) return true;
    }
    return false;
}

// Deletes the file when nobody else holds a byte: the whole-file lock
// succeeds only then. Bytes still set without a holder are stale.
bool delete_if_unheld(int fd, const char* lock_path, int16_t node)
{
    if (set_lock(fd, F_WRLCK, 0, 0) != 0) return false;
    if (any_flag_set(fd, node)) {
        char text[160];
        snprintf(text, sizeof text, "Stale message base lock flags removed from %s", lock_path);
        log_text(text);
    }
    // Unlinked while the whole-file lock is still held: a node that opened the old file is refused
    // its byte until we close, and then sees through still_linked that it must start over.
    if (still_linked(fd, lock_path)) host_unlink(lock_path);
    return true;
}

int16_t fail_lock(const char* lock_path)
{
    char text[160];
    snprintf(text, sizeof text, "Unable to lock message base %s", lock_path);
    log_text(text);
    // The program's own exit: the door's, which hands the session back.
    session_link().exit_program(1, "Unable to lock message base\n");
    return -1;
}

}  // namespace

int16_t lock_message_base(const char* lock_path, int16_t node)
{
    if (node <= 0 || node > MAX_NODE) return 0;
    int& held = held_fd(node);
    // The byte lock is still in force, so the flag is simply written again; a second open would be
    // refused by our own first descriptor.
    if (held >= 0) return write_flag(held, node, 1) ? 0 : fail_lock(lock_path);
    for (int attempt = 0; attempt < OPEN_TRIES; ++attempt) {
        int fd = host_open(lock_path, O_RDWR | O_CREAT, DATA_FILE_MODE);
        if (fd < 0) return fail_lock(lock_path);
        if (set_lock(fd, F_WRLCK, node - 1, 1) != 0) {
            // Only a moment's whole-file lock of an unlocker or of the
            // packer's stale take-over stands in the way; try again.
            bool busy = errno == EAGAIN || errno == EACCES;
            // errno was read above because close may overwrite it.
            close(fd);
            if (!busy) return fail_lock(lock_path);
            host_sleep_ms(BUSY_PAUSE_MS);
            continue;
        }
        // A lock won on a deleted file keeps nobody out who opens the path afresh.
        if (!still_linked(fd, lock_path)) {
            close(fd);
            continue;
        }
        if (!write_flag(fd, node, 1)) {
            close(fd);
            return fail_lock(lock_path);
        }
        held = fd;
        return 0;
    }
    return fail_lock(lock_path);
}

void unlock_message_base(const char* lock_path, int16_t node)
{
    if (node <= 0 || node > MAX_NODE) return;
    int& held = held_fd(node);
    int fd = held;
    held = -1;
    if (fd < 0) {
        fd = host_open(lock_path, O_RDWR, 0);
        if (fd < 0) return;
    }
    struct stat st;
    // A file shorter than node bytes has no flag to clear, and write_flag would lengthen it.
    if (fstat(fd, &st) == 0 && st.st_size >= node && !write_flag(fd, node, 0)) {
        char text[160];
        snprintf(text, sizeof text, "Unable to clear node %d in %s", node, lock_path);
        log_text(text);
    }
    delete_if_unheld(fd, lock_path, node);
    // Closing ends the lock, so it has to follow the deletion.
    close(fd);
}

int16_t probe_message_base_lock(const char* lock_path)
{
    int fd = host_open(lock_path, O_RDONLY, 0);
    if (fd < 0) return MSGLOCK_FREE;
    int16_t state = someone_holds(fd) ? MSGLOCK_HELD : MSGLOCK_STALE;
    close(fd);
    return state;
}

int32_t wait_message_base_free(const char* lock_path)
{
    int32_t pauses = 0;
    for (;;) {
        int16_t state = probe_message_base_lock(lock_path);
        if (state == MSGLOCK_FREE) return pauses;
        if (state == MSGLOCK_STALE) {
            int fd = host_open(lock_path, O_RDWR, 0);
            if (fd < 0) return pauses;
            bool removed = set_lock(fd, F_WRLCK, 0, 0) == 0;
            if (removed) {
                char text[160];
                snprintf(text, sizeof text, "Stale message base lock %s removed", lock_path);
                log_text(text);
                if (still_linked(fd, lock_path)) host_unlink(lock_path);
            }
            close(fd);
            if (removed) return pauses;
            // A door took its lock meanwhile: it is held after all.
        }
        host_sleep_ms(MSGLOCK_POLL_MS);
        ++pauses;
    }
}
