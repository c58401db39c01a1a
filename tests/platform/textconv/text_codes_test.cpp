/*
 * Runs convert_text_codes() over a table of texts and flag bytes and compares the whole result,
 * then checks growth, shrinking and a null text apart. One flag byte carries the high-bit setting
 * in its lowest bits, the TEXTF_ switches and the colour mode, so a case can combine them. Table
 * cases and the long texts pass through convert(), which owns the heap block.
 */
#include "platform/textconv/textconv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string convert(const std::string& in, uint8_t flags)
{
    // The text must sit in a malloc block because the conversion gets the pointer's address and
    // may change the block. Whatever pointer it leaves in t is the one to free.
    char* t = static_cast<char*>(malloc(in.size() + 1));
    memcpy(t, in.c_str(), in.size() + 1);
    convert_text_codes(&t, &flags);
    // The result is read as a C string, up to the first NUL.
    std::string out(t);
    free(t);
    return out;
}

// Modes 0 and 3 keep colour codes, 1 removes them and 2 turns them into ANSI sequences.
constexpr uint8_t color_flags(uint8_t mode) { return static_cast<uint8_t>(mode << TEXTF_COLOR_SHIFT); }

struct Case {
    const char* name;
    std::string in;
    uint8_t flags;
    std::string out;
};

// Lets a failing case show its name in place of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ConvertTextCodes : public ::testing::TestWithParam<Case> {};

TEST_P(ConvertTextCodes, GivesDesignedText)
{
    const Case& c = GetParam();
    EXPECT_EQ(convert(c.in, c.flags), c.out) << c.name;
}

// A colour code is 10h and an attribute byte. CEh in ANSI mode reads as blink (80h), red
// background (4, ANSI 41) and bright brown (0Eh, ANSI 1;33), hence ESC[0;5;1;33;41m. Literals are
// split where a letter such as b would otherwise be read as one more hex digit of the escape
// before it.
const Case CASES[] = {
    {"nothing set keeps everything",
     std::string("A\x10\x1F"
                 "b\x1b[1m\xE4\x07",
                 9),
     0,
     std::string("A\x10\x1F"
                 "b\x1b[1m\xE4\x07",
                 9)},
    {"color kept", "x\x10\x1Fy", color_flags(0), "x\x10\x1Fy"},
    {"color removed", "x\x10\x1Fy\x10\x07z", color_flags(1), "xyz"},
    {"color to ansi", "\x10\x1F", color_flags(2), "\x1b[0;1;37;44m"},
    {"ansi blink bright",
     "a\x10\xCE"
     "b",
     color_flags(2), "a\x1b[0;5;1;33;41mb"},
    {"ansi plain grey", "\x10\x07", color_flags(2), "\x1b[0;37;40m"},
    {"ansi sequence converted too", "\x10\x1F", static_cast<uint8_t>(color_flags(2) | TEXTF_CONVERT_ANSI),
     "`[0;1;37;44m"},
    {"ansi sequence loses its ESC with lo-bits", "\x10\x1F", static_cast<uint8_t>(color_flags(2) | TEXTF_STRIP_LOBITS),
     "[0;1;37;44m"},
    {"escape defused", "a\x1b[2Jb", TEXTF_CONVERT_ANSI, "a`[2Jb"},
    {"hi bits stripped, FE becomes star", "ab\xE4\xFE\x80z\xFE", 1, "ab*z*"},
    {"hi bits value 2 and 3 strip too",
     "\xC4"
     "a\xFE",
     2, "a*"},
    {"hi bits value 3",
     "\xC4"
     "a",
     3, "a"},
    {"lo bits stripped except kludge",
     "a\x01"
     "b\x07\tc\r",
     TEXTF_STRIP_LOBITS,
     "a\x01"
     "bc"},
    {"lo bits keep colour codes when kept",
     "a\x10\x07"
     "b\x07",
     static_cast<uint8_t>(TEXTF_STRIP_LOBITS | color_flags(0)),
     "a\x10\x07"
     "b"},
    {"leading kludge byte passed over",
     "\x01"
     "MSGID\xE4",
     1,
     "\x01"
     "MSGID"},
    {"attribute byte above 7F is not stripped",
     "\x10\xCE"
     "a\xCE",
     static_cast<uint8_t>(1 | color_flags(0)),
     "\x10\xCE"
     "a"},
    {"colour mode 3 keeps codes", "x\x10\x1Fy", color_flags(3), "x\x10\x1Fy"},
    {"stray lead-in at the end kept alone", "abc\x10", color_flags(0), "abc\x10"},
    {"stray lead-in at the end removed", "abc\x10", color_flags(1), "abc"},
    {"stray lead-in at the end, ansi mode", "abc\x10", color_flags(2), "abc"},
    {"stray lead-in, mode 3", "\x10", color_flags(3), "\x10"},
    {"empty text", "", 0xFF, ""},
    {"only kludge byte", "\x01", 0xFF, "\x01"},
};

INSTANTIATE_TEST_SUITE_P(Table, ConvertTextCodes, ::testing::ValuesIn(CASES));

TEST(ConvertTextCodesHeap, ManyCodesGrowTheBlockAndKeepEveryByte)
{
    std::string in;
    std::string want;
    // Each round turns 3 bytes into 13, so 15000 bytes of input become 65000 and cannot fit in the
    // first block.
    for (int i = 0; i < 5000; ++i) {
        in += "\x10\x1F";
        in += static_cast<char>('a' + i % 26);
        want += "\x1b[0;1;37;44m";
        want += static_cast<char>('a' + i % 26);
    }
    EXPECT_EQ(convert(in, color_flags(2)), want);
}

TEST(ConvertTextCodesHeap, NullTextIsLeftAlone)
{
    char* t = nullptr;
    uint8_t f = 0xFF;
    convert_text_codes(&t, &f);
    EXPECT_EQ(t, nullptr);
}

TEST(ConvertTextCodesHeap, LongTextOfHighBytesShrinksInPlace)
{
    // The 200000 high bytes all vanish and 3 characters are left.
    std::string in(200000, '\xB0');
    in += "end";
    EXPECT_EQ(convert(in, 1), "end");
}

}  // namespace
