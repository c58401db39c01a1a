// The area indexes: index.msg of the message areas and index.fil of the
// file areas, each a sorted AREAIDX per existing area. Every function takes
// the kind: AREA_KIND_MSG or AREA_KIND_FILE.
#pragma once

#include <cstddef>
#include <vector>

#include "layouts/areaidx.h"

inline constexpr int AREA_KIND_MSG = 0;
inline constexpr int AREA_KIND_FILE = 1;

// Results of load_area_index.
inline constexpr int AREAIDX_OK = 0;
inline constexpr int AREAIDX_MISSING = -1;  // no file, or it cannot be read
inline constexpr int AREAIDX_DAMAGED = -2;  // not whole entries, too many, a number out of range or out of order

// The index path of the kind into out; empty when the path does not fit.
void make_area_index_path(char* out, size_t size, int kind);

// Reads the whole index into entries (cleared first) and checks it: whole
// 114-byte entries, at most 1,000, numbers 0..999 strictly rising. On
// AREAIDX_DAMAGED entries holds nothing; the why, when asked, says what.
int load_area_index(int kind, std::vector<AREAIDX>* entries, const char** why = nullptr);

// The first 112 bytes of the area's record file ("%d.idx" of the message
// base, "%d.inf" of the file base) into head, with head->area set: 0, or -1
// for a number outside 0..999, a missing file or a short record.
int read_area_head(AREAIDX* head, int kind, int area);

// Results of rebuild_area_index.
inline constexpr int AREAIDX_WHOLE = 0;         // the index was whole: nothing done
inline constexpr int AREAIDX_REBUILT = 1;       // built anew
inline constexpr int AREAIDX_NOT_WRITTEN = -1;  // it could not be written (logged)

// A missing or damaged index is built anew from the area files 0..999 as a
// new file renamed into place (other nodes reading the old one keep a
// whole file), and the rebuild goes to the caller log with its cause. The
// number of areas of the index into count, when asked.
int rebuild_area_index(int kind, size_t* count = nullptr);

// Writes the entry of one area (inserted in order, or replacing its old
// entry) from the first 112 bytes of its record; the index is written as a
// new file renamed into place. 0, or -1 (logged) when it cannot be written
// or the number is outside 0..999.
int update_area_index(const void* head, int kind, int area);

// The lock every rewrite of an index holds from its read to its rename,
// so that two nodes changing one index never lose each other's change. It
// dies with its holder. taken() waits up to 10 s for it.
class AREAINDEXLOCK {
public:
    AREAINDEXLOCK() = default;
    AREAINDEXLOCK(const AREAINDEXLOCK&) = delete;
    AREAINDEXLOCK& operator=(const AREAINDEXLOCK&) = delete;
    ~AREAINDEXLOCK() { release(); }
    bool taken(int kind);
    void release();

private:
    int fd = -1;
};

// Up to size bytes from the open file, over as many reads as it takes:
// the count read (less at the end of the file or on an error).
size_t read_file_bytes(int fd, void* buffer, size_t size);

// Index rewrites; also the benchmark's and tests' way to lay an index.
int write_area_index(int kind, const std::vector<AREAIDX>& entries);
