/*
 * Checks how read_text_line() cuts a stream into lines. The caller passes the same pointer on each
 * call: it holds the line after a read and is null at the end of the text. read_all() repeats the
 * call until that null, and the table compares the lines it collected. The remaining tests look at
 * long lines, the stream position, the end of the text and a line passed on to
 * convert_text_codes().
 */
#include "platform/textconv/textconv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs read_text_line over the bytes until it reports the end; each line is
// taken up to the buffer's first NUL, as every caller sees it.
std::vector<std::string> read_all(const std::string& bytes, long* final_pos = nullptr)
{
    // tmpfile() opens in binary mode, so CR and LF arrive just as they were written.
    FILE* f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    std::vector<std::string> lines;
    char* line = nullptr;
    // The limit ends the loop if the reader never reports the end, so the test fails instead of
    // hanging.
    for (int guard = 0; guard < 100000; ++guard) {
        read_text_line(&line, f);
        // The pointer is null here, which leaves no buffer to free.
        if (line == nullptr) break;
        lines.emplace_back(line);
    }
    if (final_pos) *final_pos = ftell(f);
    fclose(f);
    return lines;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReadTextLine : public ::testing::TestWithParam<Case> {};

TEST_P(ReadTextLine, SplitsAsDesigned)
{
    const Case& c = GetParam();
    EXPECT_EQ(read_all(c.bytes), c.lines) << c.name;
}

// CR, LF and CR LF each end one line, so LF, CR LF, CR, x, LF gives three empty lines and then x.
// The byte after 10h is an attribute and belongs to the line even when it is 0Dh or 0Ah. NUL and
// Ctrl-Z (1Ah) end the whole text, and what follows them is not read as lines.
const Case CASES[] = {
    {"crlf lines", "one\r\ntwo\r\n", {"one", "two"}},
    {"lf lines", "one\ntwo\n", {"one", "two"}},
    {"cr alone ends a line, next byte starts the next", "one\rtwo\r", {"one", "two"}},
    {"empty lines are lines", "\n\r\n\rx\n", {"", "", "", "x"}},
    {"last line without line end", "a\nlast", {"a", "last"}},
    {"empty file", "", {}},
    {"colour code with CR attribute stays in the line",
     "a\x10\x0D"
     "b\r\nc",
     {"a\x10\x0D"
      "b",
      "c"}},
    {"colour code with LF attribute",
     "\x10\x0A"
     "x\n",
     {"\x10\x0A"
      "x"}},
    {"nul ends the text when nothing was read", std::string("\0rest", 5), {}},
    {"nul after text ends the line and then the text", std::string("abc\0def", 7), {"abc"}},
    {"ctrl-z ends the text",
     "abc\r\n\x1A"
     "garbage\r\n",
     {"abc"}},
    {"ctrl-z after text in the line",
     "ab\x1A"
     "cd",
     {"ab"}},
    {"stray lead-in at the end of the file", "abc\x10", {"abc\x10"}},
    {"high bytes are stored", "\xC4\xB3\xDB\n", {"\xC4\xB3\xDB"}},
};

INSTANTIATE_TEST_SUITE_P(Table, ReadTextLine, ::testing::ValuesIn(CASES));

// The length of 100000 makes the buffer grow many times over, and the short line after it shows
// that nothing is left behind from the long one.
TEST(ReadTextLineEdge, OverLongLineIsReadWhole)
{
    std::string longline;
    for (int i = 0; i < 100000; ++i) longline += static_cast<char>('A' + i % 26);
    std::vector<std::string> got = read_all(longline + "\r\nnext\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], longline);
    EXPECT_EQ(got[1], "next");
}

TEST(ReadTextLineEdge, ColourCodeAtEveryBufferBoundaryStaysWhole)
{
    // Lines of every length around the growth steps, each ending in a
    // colour code, come back whole.
    for (size_t len = 230; len < 420; ++len) {
        std::string body(len, 'x');
        std::string line = body + "\x10\x1F";
        // The line is read twice, ended by LF and then by a CR that is the last byte of the file.
        // The second read starts with the buffer the first one left. Over the loop the colour code
        // begins at offsets 230 to 419.
        std::vector<std::string> got = read_all(line + "\n" + line + "\r");
        ASSERT_EQ(got.size(), 2u) << len;
        EXPECT_EQ(got[0], line) << len;
        EXPECT_EQ(got[1], line) << len;
    }
}

TEST(ReadTextLineEdge, StreamStandsBehindTheConsumedBytes)
{
    FILE* f = tmpfile();
    const char data[] = "ab\rcd\r\nef";
    fwrite(data, 1, sizeof data - 1, f);
    rewind(f);
    char* line = nullptr;
    read_text_line(&line, f);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "ab");
    // Two letters and the CR make 3. The reader has to look past a CR for an LF, and the c it
    // finds there must still be next in the stream.
    EXPECT_EQ(ftell(f), 3);
    read_text_line(&line, f);
    EXPECT_STREQ(line, "cd");
    // Here the LF belongs to the line end: 3 + 2 letters + CR + LF = 7.
    EXPECT_EQ(ftell(f), 7);
    free(line);
    fclose(f);
}

TEST(ReadTextLineEdge, EndFreesTheBufferAndKeepsReportingEnd)
{
    FILE* f = tmpfile();
    fputs("x", f);
    rewind(f);
    // The first call may be given a block of the caller's own, which must come from malloc because
    // the reader takes it over.
    char* line = static_cast<char*>(malloc(16));
    read_text_line(&line, f);
    ASSERT_NE(line, nullptr);
    read_text_line(&line, f);
    EXPECT_EQ(line, nullptr);
    // A further call with the null pointer at the end of the stream must report the end again.
    read_text_line(&line, f);
    EXPECT_EQ(line, nullptr);
    fclose(f);
}

TEST(ReadTextLineEdge, NullStreamIsTheEnd)
{
    char* line = nullptr;
    read_text_line(&line, nullptr);
    EXPECT_EQ(line, nullptr);
}

TEST(ReadTextLineEdge, ReadLinesThenConvert)
{
    FILE* f = tmpfile();
    fputs("\x10\x1Fhello\xFE\r\n", f);
    rewind(f);
    char* line = nullptr;
    read_text_line(&line, f);
    ASSERT_NE(line, nullptr);
    // ANSI colour mode together with high-bit value 1: the code 10h 1Fh becomes a sequence and FEh
    // a star.
    uint8_t flags = static_cast<uint8_t>((TEXTF_COLOR_ANSI << TEXTF_COLOR_SHIFT) | 1);
    convert_text_codes(&line, &flags);
    EXPECT_STREQ(line, "\x1b[0;1;37;44mhello*");
    free(line);
    fclose(f);
}

}  // namespace
