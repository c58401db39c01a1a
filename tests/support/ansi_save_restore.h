// The board saves and restores the cursor with ESC [ s and ESC [ u, as
// ANSI.SYS and the terminals callers use take them. libvterm reads ESC [ s
// as setting the left and right margins, which also sends the cursor home,
// so a field drawn between the two would land in the top left corner. The
// test terminal gets the DEC forms of the same two commands instead.
#pragma once

#include <string>

inline std::string with_dec_save_restore(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 2 < bytes.size() && bytes[i + 1] == '[' &&
            (bytes[i + 2] == 's' || bytes[i + 2] == 'u')) {
            out += '\x1b';
            out += bytes[i + 2] == 's' ? '7' : '8';
            i += 2;
            continue;
        }
        out += bytes[i];
    }
    return out;
}
