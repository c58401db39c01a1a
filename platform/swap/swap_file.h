// The disk swap file: the 19-byte header (swap name, " SWAP FILE", 1Ah),
// then the swappable region byte for byte.
#pragma once

#include <cstdint>

// While the child runs the file stays open and write-locked (an open-file-
// description lock, never inherited by the child), so a file left by a
// program that crashed is known to be stale.
struct SWAPFILE {
    int fd;  // -1 when no swap file was written
    char host_path[4096];
};

// Creates the file (O_EXCL, mode 0600; a stale file is removed first) and
// writes the header and paragraphs x 16 bytes of the region in blocks of
// 16 KB. Returns 0, or -1 with nothing left behind.
int write_swap_file(const char* dos_path, const char name[8], uint32_t paragraphs, SWAPFILE* file);
// Reads the region back (header and size checked) and deletes the file,
// also when reading fails. Returns 0, or -1 (also when no file was written).
int read_swap_file(const char* dos_path, const char name[8], uint32_t paragraphs, SWAPFILE* file);
