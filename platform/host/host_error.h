// The last failure at the host boundary: errno, the call, the path and the
// place in the program, kept so that the error log can say what happened.
#pragma once

#include <cstddef>

struct HOSTERROR {
    int err;         // errno of the failure (0: none recorded)
    char call[24];   // host call that failed ("open", "fcntl", ...)
    char path[260];  // DOS-form path it was about (may be empty)
    char place[48];  // function of ours that made the call
};

// Records errno as it is now. Returns -1 so callers can `return record_...`.
int record_host_error(const char* call, const char* path, const char* place);
// Records an explicit error number (errno is also set to it).
int record_host_error_code(int err, const char* call, const char* path, const char* place);
const HOSTERROR& last_host_error();
// "open C:\VELNOR\USERREC: Permission denied (in shared_open)"; returns out.
char* format_host_error(const HOSTERROR& e, char* out, size_t size);
