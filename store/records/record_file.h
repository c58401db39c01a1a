// A typed record file: a file that is an array of fixed-size records, read
// and written whole by record number through shared_open. Feature code never
// seeks by hand; every operation returns a RECRESULT.
#pragma once

#include <cstddef>
#include <cstdio>

enum RECRESULT : int {
    REC_OK = 0,
    REC_NOT_FOUND = -1,    // the file (or its directory) does not exist
    REC_OPEN_FAILED = -2,  // shared_open refused or gave up
    REC_SHORT = -3,        // the record lies (partly) past the end of the file
    REC_IO_ERROR = -4,     // a read, write, seek or flush failed
    REC_BAD_SIZE = -5,     // the file length is not what the record needs
    REC_RANGE = -6,        // record number beyond the end, or no file open
};

struct RECFILE {
    FILE* stream;     // null while closed
    size_t rec_size;  // bytes per record
    int append_only;  // opened with "a": writes land at the end only
    int writable;     // the mode allows writing
    char path[260];   // DOS-form path as opened
};

// Text of a result ("record lies past the end of the file", ...).
const char* recfile_result_text(int result);

// Opens path with a shared_open mode ("rb", "r+b", "wb", ...). Modes that
// create a file ("w", "a") create it with owner-only permissions when secret
// is 1 or is_secret_file(path). REC_NOT_FOUND when the file is
// missing for a mode that does not create.
int recfile_open(RECFILE* rf, const char* path, const char* mode, size_t rec_size, int secret = 0);

// Flushes and closes; REC_IO_ERROR when the flush or close failed.
int recfile_close(RECFILE* rf);

// Number of whole records in the file (a partial record at the end is not
// counted). -1 when the length cannot be had.
long recfile_count(RECFILE* rf);

// REC_OK when the file holds whole records only, else REC_BAD_SIZE.
int recfile_check_size(RECFILE* rf);

// Reads record index into rec. On any failure rec is left as it was.
int recfile_read(RECFILE* rf, long index, void* rec);

// Writes record index (0..count; count appends) and flushes it, so a record
// is never left half in the stream buffer. REC_RANGE beyond count, and for
// any index but count on a file opened for appending.
int recfile_write(RECFILE* rf, long index, const void* rec);

// Appends a record; its number goes to *index when index is not null.
int recfile_append(RECFILE* rf, const void* rec, long* index);

// Cuts the file to count records (REC_RANGE when it holds fewer or the
// file was opened for reading only).
int recfile_truncate(RECFILE* rf, long count);

// 1 when the last component of path names a file that holds secrets
// (CONFIG.DAT, USERREC, RETURN.INF, in any case); such files are always
// created owner-only, whatever the caller asked.
int is_secret_file(const char* path);

// Creates a file that does not exist yet with owner-only permissions
// (0600), leaving an existing file as it is. 0, or -1 when it cannot be made.
int create_secret_file(const char* path);
