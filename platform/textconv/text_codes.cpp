// convert_text_codes: colour codes, escapes, high and low bytes of a text
// that leaves the message base for a network.
//
// The scan compacts the text in place with a read index r and a write
// index w (w <= r). A colour code translated into an ANSI sequence can
// need more room than the two bytes it frees; the unread tail is then moved
// to the end of a larger block so that a gap opens in front of it.
#include "platform/textconv/textconv.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char ANSI_DIGITS[] = "04261537";
constexpr size_t ANSI_MAX = 16;  // "\x1b[0;5;1;37;44m" is 14 bytes

struct SCAN {
    char* t;
    size_t r;
    size_t w;
    uint8_t flags;
};

size_t build_ansi_color(uint8_t attr, char* out)
{
    size_t n = 0;
    out[n++] = 0x1B;
    out[n++] = '[';
    out[n++] = '0';
    if (attr & 0x80) {
        out[n++] = ';';
        out[n++] = '5';
    }
    if (attr & 0x08) {
        out[n++] = ';';
        out[n++] = '1';
    }
    out[n++] = ';';
    out[n++] = '3';
    out[n++] = ANSI_DIGITS[attr & 7];
    out[n++] = ';';
    out[n++] = '4';
    out[n++] = ANSI_DIGITS[(attr >> 4) & 7];
    out[n++] = 'm';
    return n;
}

// The rules for a byte that is not a colour code: returns 0 when the byte
// is dropped, else stores its (possibly changed) value in *out.
int filter_plain_byte(uint8_t c, uint8_t flags, char* out)
{
    if (c == 0x1B && (flags & TEXTF_CONVERT_ANSI)) c = '`';
    if (c > 0x7F && (flags & TEXTF_STRIP_HIBITS)) {
        if (c != 0xFE) return 0;
        c = '*';
    } else if (c < 0x20 && c != 0x01 && (flags & TEXTF_STRIP_LOBITS)) {
        return 0;
    }
    *out = static_cast<char>(c);
    return 1;
}

// Opens a gap of at least `need` bytes in front of the unread tail. Returns
// false when no memory could be had; the scan is then unchanged.
bool make_room(SCAN& s, size_t need)
{
    if (s.r - s.w >= need) return true;
    size_t tail = strlen(s.t + s.r) + 1;
    size_t exact = s.w + need + tail;
    size_t size = exact + exact / 2;
    char* nb = static_cast<char*>(malloc(size));
    if (nb == nullptr) {
        size = exact;
        nb = static_cast<char*>(malloc(size));
    }
    if (nb == nullptr) return false;
    memcpy(nb, s.t, s.w);
    size_t nr = size - tail;
    memcpy(nb + nr, s.t + s.r, tail);
    free(s.t);
    s.t = nb;
    s.r = nr;
    return true;
}

void translate_color_code(SCAN& s)
{
    char seq[ANSI_MAX];
    size_t len = build_ansi_color(static_cast<uint8_t>(s.t[s.r + 1]), seq);
    // The two code bytes are consumed either way; asking for len bytes of
    // gap before consuming them leaves room to spare.
    if (!make_room(s, len)) {
        s.r += 2;
        return;
    }
    s.r += 2;
    for (size_t i = 0; i < len; ++i) {
        char out;
        if (filter_plain_byte(static_cast<uint8_t>(seq[i]), s.flags, &out)) s.t[s.w++] = out;
    }
}

void handle_color_code(SCAN& s)
{
    int mode = (s.flags & TEXTF_COLOR_MASK) >> TEXTF_COLOR_SHIFT;
    if (s.t[s.r + 1] == '\0') {
        // A lead-in byte without its attribute at the very end: keep it
        // alone, or drop it, but never step over the terminator.
        if (mode == TEXTF_COLOR_KEEP || mode == 3) s.t[s.w++] = s.t[s.r];
        s.r += 1;
        return;
    }
    switch (mode) {
    case TEXTF_COLOR_REMOVE: s.r += 2; break;
    case TEXTF_COLOR_ANSI: translate_color_code(s); break;
    default:  // 0 keeps codes; 3 is never written by the editor, kept alike
        s.t[s.w++] = s.t[s.r++];
        s.t[s.w++] = s.t[s.r++];
        break;
    }
}

}  // namespace

void convert_text_codes(char** text, const uint8_t* flags)
{
    if (text == nullptr || *text == nullptr || flags == nullptr) return;
    SCAN s{*text, 0, 0, *flags};
    if (s.t[0] == 0x01) s.r = s.w = 1;
    while (s.t[s.r] != '\0') {
        uint8_t c = static_cast<uint8_t>(s.t[s.r]);
        if (c == COLOR_CODE) {
            handle_color_code(s);
            continue;
        }
        char out;
        if (filter_plain_byte(c, s.flags, &out)) s.t[s.w++] = out;
        ++s.r;
    }
    s.t[s.w] = '\0';
    *text = s.t;
}
