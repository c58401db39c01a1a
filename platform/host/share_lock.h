// DOS share modes between processes and between opens within one process.
//
// Each open takes open-file-description locks on two marker bytes far past
// any real data, R and W:
//   deny none  (reading)       read lock on R
//   deny write                 write lock on W, read lock on R
//   deny all                   write locks on R and W
// So deny-none readers live beside one deny-write open; a second deny-write
// open or any deny-all open while others hold the file is refused. The locks
// go with the descriptor (close, or the holder's death).
#pragma once

#include <sys/types.h>

enum SHAREMODE {
    SHARE_DENY_ALL = 0x10,
    SHARE_DENY_WRITE = 0x20,
    SHARE_DENY_NONE = 0x40,
};

enum HOSTOPENRESULT {
    HOST_OPEN_OK = 0,
    HOST_OPEN_NOT_FOUND = -1,  // the file or a directory on its path is missing
    HOST_OPEN_SHARING = -2,    // another open holds the file (sharing violation)
    HOST_OPEN_REFUSED = -3,    // the path leaves its drive
    HOST_OPEN_FAILED = -4,     // any other failure (last_host_error says which)
};

// Marker byte offsets (bytes beyond any file this system writes).
constexpr off_t SHARE_MARK_R = off_t(0x7FFFFFFFFFFFFF00LL);
constexpr off_t SHARE_MARK_W = SHARE_MARK_R + 1;

// Opens dos_path with open(2) flags (O_RDONLY/O_WRONLY/O_RDWR, O_CREAT,
// O_TRUNC, O_APPEND) under a share mode. O_TRUNC is applied only once the
// locks are held, so a refused open never empties another node's file. Deny
// write and deny all need write access. Only regular files are opened.
int host_share_open(const char* dos_path, int flags, int share, mode_t perm, int* fd_out);

// Takes the share locks on an already open descriptor. Returns HOST_OPEN_OK
// or HOST_OPEN_SHARING (HOST_OPEN_FAILED with errno for anything else).
int take_share_locks(int fd, int share);
