// Files that are the raw image of one record (CONFIG.DAT, RETURN.INF,
// sysstat.dat): read whole with a size check, written whole so that a crash
// or a full disk never leaves a half-written record behind.
#pragma once

#include <cstddef>

#include "store/records/record_file.h"

// Reads the file into rec when it is exactly size bytes long. Otherwise rec
// is left as it was: REC_NOT_FOUND, REC_SHORT (shorter), REC_BAD_SIZE
// (longer), REC_OPEN_FAILED or REC_IO_ERROR. *length (when not null)
// receives the bytes the file holds, up to size + 1.
int read_record_image(const char* path, void* rec, size_t size, size_t* length = nullptr);

// Reads the first size bytes of the file into buf (shorter files give what
// they hold); *got receives the count. For the readers that take a prefix.
int read_record_prefix(const char* path, void* buf, size_t size, size_t* got);

// Writes rec as the whole content of path: into a fresh file beside it,
// flushed to disk, then renamed over the old one. A failure at any step
// leaves the old file whole. secret = 1 gives the file owner-only
// permissions (0600).
int write_record_image(const char* path, const void* rec, size_t size, int secret);
