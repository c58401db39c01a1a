/*
 * Rewrites a caller's text in one pass into a second string and swaps it in at the end.
 */
#include "messages/posting/caller_text.h"

#include <strings.h>

#include <cstring>

#include "layouts/msgbase.h"

namespace {

constexpr char ESC = 27;
constexpr char FS = 28;
constexpr char DEL = 127;

bool reads_as_control_line(const std::string& text, size_t at)
{
    static const char* const WORDS[] = {"SEEN-BY", "PATH:", "AREA:"};
    for (const char* w : WORDS)
        if (text.size() - at >= strlen(w) && strncasecmp(text.c_str() + at, w, strlen(w)) == 0) return true;
    return false;
}

}  // namespace

void clean_caller_text(std::string& text)
{
    std::string out;
    out.reserve(text.size() + 16);
    bool line_start = true;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == MSGTEXT_COLOR) {
            if (i + 1 >= text.size()) break;  // an attribute byte is missing
            out += c;
            // The attribute byte is copied untested: it may have the value of a control byte, and
            // one equal to LF starts no new line.
            out += text[++i];
            continue;
        }
        if (c == '\n') {
            out += c;
            line_start = true;
            continue;
        }
        if ((static_cast<unsigned char>(c) < 32) || c == ESC || c == FS || c == DEL) continue;
        // Colour pairs and dropped bytes leave line_start set, so a word standing behind them is
        // still tested: "PATH: x" becomes " PATH: x".
        if (line_start && reads_as_control_line(text, i)) out += ' ';
        line_start = false;
        out += c;
    }
    text.swap(out);
}
