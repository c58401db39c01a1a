// DOS directory search: find_first / find_next over a wildcard pattern.
//
// The pattern is a DOS path whose last component may hold wildcards. Names
// split at their last '.' into a name and an extension, and each half is
// matched on its own without regard to case: '*' any run, '?' one character
// or nothing at the end of the half. "*.*" matches every file, "NAME.*" also
// matches NAME without an extension, and a pattern without '.' matches only
// names without an extension. Results come in byte order of the names, so a
// search gives the same sequence every time.
#pragma once

#include <cstdint>
#include <ctime>

enum FILEATTR : uint8_t {
    FA_RDONLY = 0x01,
    FA_HIDDEN = 0x02,
    FA_SYSTEM = 0x04,
    FA_LABEL = 0x08,
    FA_DIREC = 0x10,
    FA_ARCH = 0x20,
};

struct FINDNAMES;

struct DOSFIND {
    char name[256];    // as found on disk
    uint8_t attrib;    // FILEATTR bits
    uint16_t ftime;    // DOS time word of the modification time (local)
    uint16_t fdate;    // DOS date word
    int32_t size;      // bytes (files over 2 GB report 0x7FFFFFFF)
    time_t mtime;      // modification time, seconds since 1970
    FINDNAMES* names;  // internal: remaining matches
    uint32_t next;     // internal
};

// attrib: hidden, system and directory entries are included only when their
// bits are asked for (names beginning with '.' count as hidden; "." and ".."
// are never returned). Returns 0 and fills found, or -1 (no match or the
// directory is missing). find_next returns 0 or -1; either frees the search
// at its end, find_close frees it early.
int find_first(const char* dos_pattern, int attrib, DOSFIND* found);
int find_next(DOSFIND* found);
void find_close(DOSFIND* found);

// 1 when name matches the DOS pattern as described above.
int dos_name_match(const char* pattern, const char* name);

// DOS date and time words of a time_t, in local time.
void to_dos_time(time_t t, uint16_t* time_word, uint16_t* date_word);
