// msgbase.lok: the QWK door's lock on the message base (a file in the
// message base directory, byte n - 1 for node n: 1 while node n builds a
// packet). The main program's message-base packer waits while the lock is
// held.
//
// Each node holds its byte with an open-file-description lock on that byte
// for as long as its flag is set, so the lock dies with the door: a file
// (or a set byte) without a live holder was left by a door that crashed.
// It is stale, logged, and counts as free.
#pragma once

#include <cstdint>

// Sets node's byte (nothing on node 0) and keeps its lock until
// unlock_message_base. 0, or -1 when the file cannot be made; the program's
// exit path runs first ("Unable to lock message base\n", errorlevel 1).
int16_t lock_message_base(const char* lock_path, int16_t node);

// Clears node's byte (nothing on node 0; nothing when the file is missing)
// and deletes the file when no other node holds the lock.
void unlock_message_base(const char* lock_path, int16_t node);

// MSGLOCK_HELD: another process holds a byte now; MSGLOCK_FREE: no lock
// file; MSGLOCK_STALE: the file exists without a live holder.
enum MSGLOCKSTATE : int16_t {
    MSGLOCK_FREE = 0,
    MSGLOCK_HELD = 1,
    MSGLOCK_STALE = 2,
};
int16_t probe_message_base_lock(const char* lock_path);

// Milliseconds between two tests of wait_message_base_free.
constexpr int32_t MSGLOCK_POLL_MS = 2000;

// Waits, testing every 2,000 ms by the host clock and without limit, while
// the lock is held. A stale file is logged and removed. Returns the number
// of pauses made.
int32_t wait_message_base_free(const char* lock_path);
