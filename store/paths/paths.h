// File names built from the configured directories, and the small file and
// text helpers that go with them.
#pragma once

#include <cstddef>
#include <cstdio>

#include "layouts/config.h"

// Room for a DOS path as the records and the terminal layer pass them.
inline constexpr size_t DOS_PATH_SIZE = 82;

// Directory kind `kind` (DIRKIND 0..5) of the configuration joined with
// name, one backslash between them when the directory does not end in one.
// A kind outside 0..5, a name with a ".." step, or a result that does not
// fit size bytes, leaves out unchanged and returns -1; else 0.
int make_path(char* out, size_t size, const char* name, int kind);

// 1 when name is one plain file name: not empty, not "." or "..", and
// without '\\', '/', ':' or control bytes; else 0. Every name that comes
// from a caller, or from a file a caller can write, goes through this test
// (or make_caller_path) before it becomes part of a path.
int plain_file_name(const char* name);
// make_path for such a name: -1 (out unchanged) unless plain_file_name.
int make_caller_path(char* out, size_t size, const char* name, int kind);

// make_path as the terminal asks for it: into dest of DOS_PATH_SIZE bytes,
// empty when the path does not fit.
void make_dir_path(char* dest, int dirkind, const char* name);

// make_path, then on node 2 and above the extension of the last component
// becomes the node number ("sysstat.dat" -> "sysstat.3"; a name without
// extension gets "." and the number). Nodes 0 and 1 keep the plain name.
int make_node_path(char* out, size_t size, const char* name, int kind);

// "n:\name" with a digit n 0..5 -> make_path(name, n); a source holding a
// backslash, or a default kind outside 0..5, is copied unchanged; anything
// else -> make_path(source, default_kind). -1 when the result does not fit
// or the source holds a ".." step.
int resolve_path(const char* source, char* out, size_t size, int default_kind);

template <size_t N>
int make_path(char (&out)[N], const char* name, int kind)
{
    return make_path(out, N, name, kind);
}
template <size_t N>
int make_caller_path(char (&out)[N], const char* name, int kind)
{
    return make_caller_path(out, N, name, kind);
}
template <size_t N>
int make_node_path(char (&out)[N], const char* name, int kind)
{
    return make_node_path(out, N, name, kind);
}
template <size_t N>
int resolve_path(const char* source, char (&out)[N], int default_kind)
{
    return resolve_path(source, out, N, default_kind);
}

// Pattern match: '?' one character, [..] a set with ranges a-c, '*' any run
// (taken at its first fitting place, never revisited). Letters are compared
// without case unless the pattern starts with '!'. 1 match, 0 none.
int wildcard_match(const char* pattern, const char* text);

// Which variants of a display file exist. With an extension: the number of
// files matching it when it holds '?', else 0x80 when the file can be read,
// else 0. Without one: DISPF_* bits of the name.* files found.
inline constexpr int DISPF_ASC = 0x01;
inline constexpr int DISPF_ANS = 0x02;
inline constexpr int DISPF_RIP = 0x04;
inline constexpr int DISPF_LST = 0x08;
inline constexpr int DISPF_AVT = 0x10;
inline constexpr int DISPF_NO_EXT = 0x20;
inline constexpr int DISPF_EXISTS = 0x80;
int probe_display_file(const char* name);

// -1 when the path has no drive letter; "X:\": 1 when the drive exists,
// else -1; otherwise a trailing backslash is removed in place and the result
// is 1 when a directory of that name exists, else 0.
int check_dir_exists(char* path);

// A line without its final line feed; null at end of file.
char* read_line(char* buffer, int size, FILE* stream);

// First occurrence of word in text, ASCII letters compared without case.
const char* find_nocase(const char* text, const char* word);

// 1 when min_disk_free of the configuration is not 0 and the drive has fewer
// than min_disk_free * 1024 bytes free.
int is_disk_low(char drive);
