// Helpers shared by the modules of the message base library.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

bool valid_msg_area(int16_t number);

// The area number at the head of an area file's name ("12.idx" -> 12), or
// -1 when the name does not start with one of 0..999 and an extension.
int area_of_file_name(const char* name);

// The whole buffer at offset, or false (a short transfer counts as failure).
bool read_at(int fd, void* buf, size_t len, int64_t offset);
bool write_at(int fd, const void* buf, size_t len, int64_t offset);

// Creates path afresh (truncating a leftover), writes data, flushes it to
// disk and closes it. False (logged) on any failure.
bool write_new_file(const char* path, const void* data, size_t len);

// Flushes fd to disk; false (logged with the path) when that fails.
bool sync_fd(int fd, const char* path);

// One error-log line for the last host failure, naming where it happened.
void log_host_failure(const char* place);

// The writer lock of a message base file: an open-file-description write
// lock on one byte past any data, waited for while another holder has it.
// False when the wait was given up (the program is ending) or failed.
bool take_writer_lock(int fd);

// True while fd still names the file at path (a pack may have renamed a new
// file over it while we waited for its lock).
bool still_names(int fd, const char* path);

// Finishes or undoes a pack of the area that a crash cut short; the caller
// holds the index writer lock. False (logged) when the files cannot be put
// right.
bool recover_msg_pack(int16_t area);

// Opens "%d.idx" and takes its writer lock (re-opening when a pack renamed
// a new index over the one locked), finishing a cut-short pack first. The
// descriptor goes to *fd_out; closing it ends the lock.
int lock_area_index(int16_t area, int* fd_out);

// Called at every step of a pack where a crash would leave something to
// recover (tests stop the process there).
void note_pack_step();
