/*
 * Exercises the small template language that adds details read from a file to its description. The
 * tests climb from single operators, through whole templates and ID tests on temporary streams, to
 * auto_describe, which picks a section of autodesc.txt by extension and ID and appends the text it
 * produces. Numbers come from file bytes in little-endian order, and arithmetic is clamped to the
 * int range.
 */
#include "files/autodesc/auto_describe.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "layouts/text_field.h"
#include "tests/support/session_call.h"

namespace {

// The stream is passed on standing at its end after the write, so run_desc_template has to seek
// before it reads. The buffer has one byte beyond AUTODESC_MAX for the terminator.
std::string run(const char* tmpl, const std::string& bytes)
{
    FILE* f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    char out[AUTODESC_MAX + 1];
    run_desc_template(tmpl, f, static_cast<long>(bytes.size()), out);
    fclose(f);
    return out;
}

int id(const char* test, const std::string& bytes)
{
    FILE* f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    int r = id_test_passes(test, f, static_cast<long>(bytes.size()));
    fclose(f);
    return r;
}

// A zero divisor returns the left operand, as does an unknown operator. Shifts past the word width
// give what shifting bit by bit would: 0, or -1 for a negative number moved right. The # operator
// is a power, and exponents of 0 or less give 1.
TEST(AutoDescribe, OperatorsAsDesigned)
{
    EXPECT_EQ(apply_operator(7, 0, '/'), 7);
    EXPECT_EQ(apply_operator(7, 0, '%'), 7);
    EXPECT_EQ(apply_operator(7, 2, '/'), 3);
    EXPECT_EQ(apply_operator(-7, 2, '%'), -1);
    EXPECT_EQ(apply_operator(6, 3, '&'), 2);
    EXPECT_EQ(apply_operator(6, 3, '|'), 7);
    EXPECT_EQ(apply_operator(6, 3, '^'), 5);
    EXPECT_EQ(apply_operator(1, 4, '<'), 16);
    EXPECT_EQ(apply_operator(1, 32, '<'), 0);
    EXPECT_EQ(apply_operator(-16, 2, '>'), -4);
    EXPECT_EQ(apply_operator(-16, 40, '>'), -1);
    EXPECT_EQ(apply_operator(16, 40, '>'), 0);
    EXPECT_EQ(apply_operator(2, 10, '#'), 1024);
    EXPECT_EQ(apply_operator(2, 0, '#'), 1);
    EXPECT_EQ(apply_operator(2, -3, '#'), 1);
    EXPECT_EQ(apply_operator(5, 3, '?'), 5);
}

TEST(AutoDescribe, ArithmeticSaturates)
{
    EXPECT_EQ(apply_operator(INT_MAX, 1, '+'), INT_MAX);
    EXPECT_EQ(apply_operator(INT_MIN, 1, '-'), INT_MIN);
    EXPECT_EQ(apply_operator(65536, 65536, '*'), INT_MAX);
    EXPECT_EQ(apply_operator(-65536, 65536, '*'), INT_MIN);
    // The true quotient is 2^31, one more than an int holds, and the plain C++ division would be
    // undefined.
    EXPECT_EQ(apply_operator(INT_MIN, -1, '/'), INT_MAX);
    EXPECT_EQ(apply_operator(INT_MIN, -1, '%'), 0);
    EXPECT_EQ(apply_operator(3, 1000000, '#'), INT_MAX);
    // The exponent is odd, so the product of a negative base stays negative and clamps at INT_MIN.
    EXPECT_EQ(apply_operator(-3, 1000001, '#'), INT_MIN);
    EXPECT_EQ(apply_operator(1, INT_MAX, '#'), 1);
}

TEST(AutoDescribe, Templates)
{
    // The explicit length keeps the leading zero bytes, which would otherwise end the string at
    // once. Offsets 4 and 5 then hold 2 and 10, printed as v2.10.
    std::string bytes = std::string("\0\0\0\0\x02\x0A", 6);
    EXPECT_EQ(run("\"v\" O4,1 \".\" O5,1", bytes), "v2.10");
    EXPECT_EQ(run("A65", ""), "A");
    // Character codes 0 and 256 lie outside 1 to 255 and add nothing.
    EXPECT_EQ(run("A0 A256", ""), "");
    EXPECT_EQ(run("7/0", ""), "7");
    std::string word(12, '\0');
    word[10] = 0x34;
    word[11] = 0x12;
    EXPECT_EQ(run("O10,2*2", word), std::to_string(0x1234 * 2));
    // Assignment from the literal stops at its first zero byte, so resize restores the three bytes
    // and the next line sets the last one.
    std::string b = "\0\0\x2F";
    b.resize(3);
    b[2] = 0x2F;
    EXPECT_EQ(run("10I-O2,1", b), std::to_string(0x2F - 10));
    EXPECT_EQ(run("\"a b\" \"c\"", ""), "a bc");
    EXPECT_EQ(run("S0,5", "Hello world"), "Hello");
    // C reads up to the zero byte, so the tail after it is left out.
    EXPECT_EQ(run("C6", std::string("Hello world\0tail", 16)), "world");
    // The literal is split because a hex escape takes in every hex digit that follows, and abc are
    // hex digits. P takes its length, 3, from the first byte.
    EXPECT_EQ(run("P0", "\x03"
                        "abcdef"),
              "abc");
    EXPECT_EQ(run("Z0,3", "abcdef"), "abc");
    EXPECT_EQ(run("S100,5", "short"), "");
    // An operator followed by neither a digit nor O is dropped.
    EXPECT_EQ(run("5+\"x\"", ""), "5x");
    // Control bytes from the file become dots.
    EXPECT_EQ(run("S0,3", "a\x1b"
                          "b"),
              "a.b");
}

// The first number is an offset; byte values, a quoted text or a larger little-endian number
// follow. An offset past the end of the file fails the test.
TEST(AutoDescribe, IdTests)
{
    EXPECT_EQ(id("0,80,75", "PK\x03\x04"), 1);
    EXPECT_EQ(id("0,80,75", "MZ"), 0);
    EXPECT_EQ(id("0,\"GIF8\"", "GIF89a"), 1);
    EXPECT_EQ(id("1,\"IF\"", "GIF89a"), 1);
    EXPECT_EQ(id("0,19280", "PK"), 1);  // 0x4B50: P then K
    EXPECT_EQ(id("4,1,2", "abc"), 0);
}

class AutoDescribeFile : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("autodesc");
        put("autodesc.txt", "EXT:gif\nID:0,\"GIF8\"\nDESC:\" (\" O6,2 \"x\" O8,2 \")\"\n"
                            "EXT:zip\nID:0,80,75\nDESC:\" [zip]\"\n");
        std::string gif = "GIF89a";
        // Little-endian words at offsets 6 and 8: 0x0140 is 320 and 0x00C8 is 200, the two numbers
        // the gif section prints.
        gif += std::string("\x40\x01\xC8\x00", 4);
        put("PIC.GIF", gif);
        put("DOC.ZIP", "PK\x03\x04");
        put("NOT.ZIP", "MZ");
        put("README", "x");
    }
};

// Text is appended and 1 returned when both extension and ID match. NOT.ZIP has the extension but
// not the bytes PK, so its description stays as it was.
TEST_F(AutoDescribeFile, SectionsByExtensionAndId)
{
    char d[81];
    set_text_field(d, "A picture");
    EXPECT_EQ(auto_describe("C:\\PIC.GIF", d), 1);
    EXPECT_STREQ(d, "A picture (320x200)");
    set_text_field(d, "An archive");
    EXPECT_EQ(auto_describe("C:\\DOC.ZIP", d), 1);
    EXPECT_STREQ(d, "An archive [zip]");
    set_text_field(d, "Not one");
    EXPECT_EQ(auto_describe("C:\\NOT.ZIP", d), 0);
    EXPECT_STREQ(d, "Not one");
    EXPECT_EQ(auto_describe("C:\\README", d), 0);
    EXPECT_EQ(auto_describe("C:\\MISSING.ZIP", d), 0);
}

// The addition of 6 characters goes in whole or not at all: 75 + 6 = 81 exceeds the 80 that fit
// beside the terminator, while 72 + 6 = 78 fits.
TEST_F(AutoDescribeFile, NothingThatWouldNotFit)
{
    char d[81];
    set_text_field(d, std::string(75, 'x').c_str());
    EXPECT_EQ(auto_describe("C:\\DOC.ZIP", d), 0);
    EXPECT_EQ(strlen(d), 75u);
    set_text_field(d, std::string(72, 'x').c_str());
    EXPECT_EQ(auto_describe("C:\\DOC.ZIP", d), 1);
    EXPECT_EQ(strlen(d), 78u);
}

}  // namespace
