// Copying files between the board's directories (file transfers, message
// attachments): a co-sysop watching sees what is copied where.
#pragma once

#include <cstdio>

// Copies bytes from source to target up to and including the first NUL (or
// to the end of source); source is left just behind the NUL. 0, or -1 when
// no buffer could be had or a read or write failed.
int copy_text_chunk(FILE* source, FILE* target);

// copy_file flags
inline constexpr int COPYF_SKIP_EMPTY = 0x01;  // an empty source creates no target

// Copies a file, giving the copy the source's date and time. 0, or -1 (no
// memory, unreadable source, uncreatable target, a failed write: a target
// left incomplete is removed).
int copy_file(const char* source, const char* target, int flags);

// copy_file into directory under the source's own file name.
int copy_file_to_dir(const char* path, const char* directory);
