// Locks that die with their holder: a node's liveness, door locks, the
// message-base lock, mail-run lock files. The lock is an open-file-
// description write lock on the whole lock file, so it ends when the holder
// closes it or dies; a lock file that exists without a live lock was left by
// a holder that crashed, and is stale.
#pragma once

enum HOSTLOCKRESULT {
    HOSTLOCK_TAKEN = 0,        // lock taken; no lock file was there before
    HOSTLOCK_TAKEN_STALE = 1,  // lock taken over from a stale lock file
    HOSTLOCK_BUSY = -2,        // a live holder has it
    HOSTLOCK_FAILED = -1,      // host failure (last_host_error says which)
};

// Creates (mode 0600) or opens the lock file and takes its lock. On success
// *fd_out is the descriptor that holds it (O_CLOEXEC: a child never keeps it).
int host_take_lock(const char* dos_path, int* fd_out);
// Waits up to timeout_ms (by the host clock, polling every poll_ms) for the
// lock. Same results as host_take_lock.
int host_wait_lock(const char* dos_path, int* fd_out, int timeout_ms, int poll_ms);
// 1: a live holder has the lock; 0: the file exists but nobody holds it
// (stale); -1: no lock file.
int host_probe_lock(const char* dos_path);
// Ends a lock: removes the lock file (when dos_path is not null) while still
// holding it, then closes fd.
void host_release_lock(int fd, const char* dos_path);
