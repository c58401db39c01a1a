/*
 * Checks how quotes are picked from a text file and how each node's place in it is kept. Beside
 * the text lies a .qix index with a two-byte slot per node, low byte first, holding the number of
 * the line to show next. The tests write both files on a temporary drive, set the node number,
 * pull quotes and compare the index bytes. A leading * in the name picks at random and leaves the
 * index alone.
 */
#include "extras/quotes/quotes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/records/runstate.h"
#include "tests/support/temp_board.h"

namespace {

class Quotes : public TempBoardTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(open_board('S', "quotes"));
        set_text_field(state_.config.system_dir, "S:\\");
    }
    void TearDown() override { close_board(); }
    void write(const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(write_host_file(host(name), text)) << name;
    }
    std::string bytes(const std::string& name) { return read_host_file(host(name), "missing"); }
    std::string quote(const char* spec)
    {
        char dest[QUOTE_LINE_SIZE];
        get_quote_line(spec, dest);
        return dest;
    }
};

TEST_F(Quotes, InTurnOnNodeTwoWrapsAndKeepsItsSlot)
{
    state_.node_number = 2;
    write("quotes.txt", "one\ntwo\nthree\n");
    EXPECT_EQ(quote(""), "one");
    EXPECT_EQ(quote(""), "two");
    EXPECT_EQ(quote(""), "three");
    EXPECT_EQ(quote(""), "one");
    EXPECT_EQ(bytes("quotes.qix"), std::string("\0\0\1\0", 4));
}

TEST_F(Quotes, NodeZeroSharesTheFirstSlot)
{
    state_.node_number = 0;
    write("quotes.txt", "a\nb\n");
    EXPECT_EQ(quote(""), "a");
    EXPECT_EQ(bytes("quotes.qix"), std::string("\1\0", 2));
    // Node 0 left the shared slot at 1, so node 1 goes on with the second line instead of starting
    // over.
    state_.node_number = 1;
    EXPECT_EQ(quote(""), "b");
}

TEST_F(Quotes, NamedFileAndItsOwnIndex)
{
    state_.node_number = 1;
    write("jokes.txt", "j1\nj2\n");
    EXPECT_EQ(quote("jokes"), "j1");
    EXPECT_EQ(bytes("jokes.qix"), std::string("\1\0", 2));
    EXPECT_EQ(bytes("quotes.qix"), "missing");
}

TEST_F(Quotes, RandomModeLeavesTheIndexAlone)
{
    state_.node_number = 3;
    write("jokes.txt", "j1\nj2\nj3\n");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) seen.insert(quote("*jokes"));
    for (const std::string& s : seen) EXPECT_TRUE(s == "j1" || s == "j2" || s == "j3") << s;
    EXPECT_EQ(bytes("jokes.qix"), "missing");
}

TEST_F(Quotes, MissingFileGivesEmptyAndNoIndex)
{
    EXPECT_EQ(quote(""), "");
    EXPECT_EQ(quote("*none"), "");
    EXPECT_EQ(bytes("quotes.qix"), "missing");
}

TEST_F(Quotes, PlaceBeyondTheEndStartsAgain)
{
    state_.node_number = 1;
    write("quotes.txt", "first\nsecond\n");
    // Place 9 is past a file of two lines, so reading starts at the top and the slot is rewritten
    // as 1.
    write("quotes.qix", std::string("\x09\0", 2));
    EXPECT_EQ(quote(""), "first");
    EXPECT_EQ(bytes("quotes.qix"), std::string("\1\0", 2));
}

TEST_F(Quotes, EmptyFileGivesNothingAndKeepsThePlace)
{
    state_.node_number = 1;
    write("quotes.txt", "");
    EXPECT_EQ(quote(""), "");
    EXPECT_EQ(quote("*"), "");
    // Unlike a missing file, an empty one does get an index, with the place still at 0.
    EXPECT_EQ(bytes("quotes.qix"), std::string("\0\0", 2));
}

TEST_F(Quotes, LongLinesCountAsTwoQuotes)
{
    state_.node_number = 1;
    // A quote holds at most 80 characters, so 100 are given out as 80 and then 20, and each part
    // moves the place on by one.
    std::string longline(100, 'x');
    write("quotes.txt", longline + "\nshort\n");
    EXPECT_EQ(quote(""), std::string(80, 'x'));
    EXPECT_EQ(quote(""), std::string(20, 'x'));
    EXPECT_EQ(quote(""), "short");
}

TEST_F(Quotes, LastIndexWrapsToZero)
{
    state_.node_number = 1;
    std::string text;
    for (int i = 0; i < 3; ++i) text += "q" + std::to_string(i) + "\n";
    write("quotes.txt", text);
    // These bytes are the largest signed 16-bit number, low byte first; the slot must come back to
    // 1 and not count on from there.
    write("quotes.qix", std::string("\xFF\x7F", 2));
    EXPECT_EQ(quote(""), "q0");  // 32767 is beyond the end: first line
    EXPECT_EQ(bytes("quotes.qix"), std::string("\1\0", 2));
}

TEST(QuoteSlot, PadsWithZerosUpToTheOffset)
{
    FILE* f = tmpfile();
    fputc(7, f);
    // The file is one byte long, so bytes 1 to 5 are written as zeros and the position ends at 6,
    // ready for the slot itself.
    EXPECT_EQ(seek_quote_slot(f, 6), 0);
    EXPECT_EQ(ftell(f), 6);
    fputc(9, f);
    rewind(f);
    unsigned char buf[16];
    size_t n = fread(buf, 1, sizeof buf, f);
    ASSERT_EQ(n, 7u);
    EXPECT_EQ(buf[0], 7);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(buf[i], 0);
    EXPECT_EQ(buf[6], 9);
    fclose(f);
}

}  // namespace
