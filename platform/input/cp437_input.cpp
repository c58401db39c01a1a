#include "platform/input/cp437_input.h"

#include "platform/screen/cp437.h"

namespace {

// Look-alikes that keyboards produce for the same glyphs.
struct ALIAS {
    uint16_t cp;
    uint8_t byte;
};
constexpr ALIAS ALIASES[] = {
    {0x03B2, 0xE1},  // beta for sharp s
    {0x03BC, 0xE6},  // mu for micro sign
    {0x2126, 0xEA},  // ohm sign for omega
    {0x2211, 0xE4},  // n-ary sum for sigma
    {0x2208, 0xEE},  // element of for epsilon
};

}  // namespace

int cp437_from_unicode(uint32_t cp)
{
    if (cp < 0x80) return int(cp);
    // The screen's table is the one glyph map; its upper half is what a
    // keyboard can send back as a CP437 byte.
    for (int byte = 0x80; byte < 0x100; byte++)
        if (cp437_to_unicode(uint8_t(byte)) == cp) return byte;
    for (const ALIAS& a : ALIASES)
        if (a.cp == cp) return a.byte;
    return -1;
}
