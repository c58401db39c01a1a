/*
 * Keeps the latest failure of each thread in fixed-size fields, cutting longer text short.
 * Recording returns -1, so a failing function can record and return in one statement; a success
 * does not clear the old record.
 */
#include "platform/host/host_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

thread_local HOSTERROR last_error;

void copy_field(char* dst, size_t size, const char* src)
{
    if (!src) src = "";
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace

int record_host_error_code(int err, const char* call, const char* path, const char* place)
{
    last_error.err = err;
    copy_field(last_error.call, sizeof last_error.call, call);
    copy_field(last_error.path, sizeof last_error.path, path);
    copy_field(last_error.place, sizeof last_error.place, place);
    // Leaves errno matching the record, also when the code was passed in.
    errno = err;
    return -1;
}

int record_host_error(const char* call, const char* path, const char* place)
{
    // Reads errno as it stands, so call this before any cleanup that could change it.
    return record_host_error_code(errno, call, path, place);
}

// The reference is to the thread's single slot, which its next recorded failure overwrites.
const HOSTERROR& last_host_error() { return last_error; }

char* format_host_error(const HOSTERROR& e, char* out, size_t size)
{
    if (size == 0) return out;
    const char* sep = e.path[0] ? " " : "";
    snprintf(out, size, "%s%s%s: %s (in %s)", e.call, sep, e.path, e.err ? strerror(e.err) : "no error",
             e.place[0] ? e.place : "?");
    return out;
}
