/*
 * Walks a template once and appends each piece through one bounds-checked helper, so a piece that
 * does not fit ends the expansion.
 */
#include "files/archive/archives.h"

#include <cstring>

int16_t expand_template(char* out, const char* tmpl, const char* arg1, const char* arg2)
{
    const char* args[2] = {arg1, arg2};
    size_t n = 0;
    auto put = [&](const char* text, size_t len) {
        // The >= keeps a byte for the terminator: with n at 240 a piece of 1 fits, one of 2 does
        // not.
        if (n + len >= ARC_CMDLINE_SIZE) return false;
        memcpy(out + n, text, len);
        n += len;
        return true;
    };
    for (const char* p = tmpl; *p != '\0'; ++p) {
        bool ok;
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            int k = p[1] - '1';
            // Only two arguments exist, so %3 to %9 expand to nothing.
            const char* arg = k < 2 ? args[k] : nullptr;
            ok = put(arg != nullptr ? arg : "", arg != nullptr ? strlen(arg) : 0);
            ++p;
        } else if (p[0] == '%' && p[1] != '\0') {
            ok = put(p, 2);
            ++p;
        } else {
            ok = put(p, 1);
        }
        if (!ok) {
            out[0] = '\0';
            return -1;
        }
    }
    out[n] = '\0';
    return 0;
}
