// The DOS archive bit, emulated: clearing it records the file's modification
// time (in an extended attribute of the file); the bit reads as set whenever
// the file has been modified since, or was never cleared.
#pragma once

#include <sys/stat.h>

// For a host path and its stat result.
int archive_bit_is_set(const char* host_path, const struct stat& st);

// DOS attributes of a file (FILEATTR bits: read-only, directory, archive), or
// -1 when it cannot be read.
int host_get_attributes(const char* dos_path);
// Sets read-only and archive as attrib says (hidden and system have no host
// form and are ignored). Returns 0 or -1 (e.g. a file system without
// extended attributes cannot clear the archive bit).
int host_set_attributes(const char* dos_path, int attrib);
