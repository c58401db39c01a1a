/*
 * Builds the byte sequences for colour, cursor and line erase in ANSI or Avatar, and decides where
 * words wrap. The format functions write into the caller's buffer, for which TERM_SEQ_MAX bytes
 * are enough, and return the length to send. That length must be used, as a terminating NUL is not
 * always written.
 */
#include "platform/terminal/terminal_codes.h"

#include <cstdio>
#include <cstring>

namespace {

// PC colour number to ANSI colour digit.
constexpr char ANSI_DIGIT[] = "04261537";

// Attribute 0x1E is foreground 14 on background 1: bright, digit 3 for colour 6 and digit 4 for
// colour 1, so ESC[0;1;33;44m with 12 bytes.
std::size_t format_attr_ansi(uint16_t attr, uint8_t* out)
{
    char* p = reinterpret_cast<char*>(out);
    std::size_t n = 0;
    auto put = [&](const char* s) {
        std::size_t len = std::strlen(s);
        std::memcpy(p + n, s, len);
        n += len;
    };
    unsigned fg = attr & 0x0F;
    unsigned bg = (attr >> 4) & 0x0F;
    put("\033[0;");
    if (fg > 7) put("1;");
    p[n++] = '3';
    p[n++] = ANSI_DIGIT[fg & 7];
    p[n++] = ';';
    if (bg > 7) put("5;");
    p[n++] = '4';
    p[n++] = ANSI_DIGIT[bg & 7];
    p[n++] = 'm';
    p[n] = 0;
    return n;
}

std::size_t format_attr_avatar(uint16_t attr, uint8_t* out)
{
    out[0] = 0x16;
    out[1] = 0x01;
    out[2] = static_cast<uint8_t>(attr & 0x7F);
    // Blink follows as its own sequence because the attribute byte carries only seven bits: 0x9E
    // becomes 16 01 1E 16 02.
    if ((attr & 0xFF) <= 0x7F) return 3;
    out[3] = 0x16;
    out[4] = 0x02;
    return 5;
}

}  // namespace

std::size_t format_attr_seq(int term, uint16_t attr, uint8_t* out)
{
    if (term == TERM_ANSI) return format_attr_ansi(attr, out);
    if (term == TERM_AVATAR) return format_attr_avatar(attr, out);
    return 0;
}

std::size_t format_goto_seq(int term, unsigned column, unsigned row, uint8_t* out)
{
    if (term == TERM_AVATAR) {
        out[0] = 0x16;
        out[1] = 0x08;
        out[2] = static_cast<uint8_t>(row);
        out[3] = static_cast<uint8_t>(column);
        return 4;
    }
    int n = std::snprintf(reinterpret_cast<char*>(out), TERM_SEQ_MAX, "\033[%u;%uH", row & 0xFFFFu, column & 0xFFFFu);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t format_clear_eol_seq(int term, uint8_t* out)
{
    if (term == TERM_AVATAR) {
        out[0] = 0x16;
        out[1] = 0x07;
        return 2;
    }
    std::memcpy(out, "\033[K", 3);
    return 3;
}

bool is_word_break(uint8_t c)
{
    switch (c) {
    case ' ':
    case '\r':
    case '\n':
    case 0x00:
    case 0x10:
    case 0x1B:
    case 0x16:
    case 0x19:
    case 0x1C: return true;
    default: return false;
    }
}

// Each byte up to the next break is tested against the margin. With cursor_col 75 and wrap_col 79
// a three-letter word stays, but a fourth letter gives 75 + 3 + 2 = 80 and wraps.
bool wrap_before(const uint8_t* text, std::size_t remaining, int cursor_col, int wrap_col)
{
    for (int i = 0; i < 20; ++i) {
        if (static_cast<std::size_t>(i) >= remaining || is_word_break(text[i])) return false;
        if (cursor_col + i + 2 > wrap_col) return true;
    }
    return false;
}
