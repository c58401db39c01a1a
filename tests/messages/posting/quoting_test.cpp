// Quote prefixes and the re-wrapping of quoted and exported lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "messages/quoting/quoting.h"

namespace {

std::string wrapped(const std::string& line, const char* prefix)
{
    char* buf = nullptr;
    size_t len = 0;
    FILE* out = open_memstream(&buf, &len);
    write_wrapped_line(line, prefix, out);
    // Closing comes before the buffer is read, because a memory stream settles buf and len only on
    // a flush or close. The buffer then belongs to the caller and is freed after the copy.
    fclose(out);
    std::string s(buf, len);
    free(buf);
    return s;
}

TEST(Quoting, ThePrefixTakesTheSendersInitials)
{
    EXPECT_EQ(make_quote_prefix(" @> ", "John Smith"), " JS> ");
    EXPECT_EQ(make_quote_prefix("#: ", "Ann"), "a: ");
    EXPECT_EQ(make_quote_prefix(std::string(40, '-').c_str(), "X").size(), 35u);
}

TEST(Quoting, AnEarlierQuoteIsDeepenedInsteadOfPrefixedAgain)
{
    // The blank at the front of an earlier quote gives way to ">", so its own initials stay and no
    // second prefix is added.
    EXPECT_EQ(wrapped(" JS> said so", " JS> "), ">JS> said so\n");
    EXPECT_EQ(wrapped("plain", " JS> "), " JS> plain\n");
}

TEST(Quoting, LongLinesAreCutAtSixtyFourWithAPrefixAndSeventyNineWithout)
{
    std::string letters(100, 'x');
    // The prefix is not counted: 64 letters follow it, then the other 36. Without a prefix it is
    // 79 and 21.
    EXPECT_EQ(wrapped(letters, "> "), "> " + std::string(64, 'x') + "\n> " + std::string(36, 'x') + "\n");
    EXPECT_EQ(wrapped(letters, nullptr), std::string(79, 'x') + "\n" + std::string(21, 'x') + "\n");
    // The blank at character 65 is the cut, and is not written.
    std::string words = std::string(64, 'a') + " " + "tail";
    EXPECT_EQ(wrapped(words, "> "), "> " + std::string(64, 'a') + "\n> tail\n");
}

TEST(Quoting, ColourCodesAndEmptyLinesNeverReachTheQuote)
{
    EXPECT_EQ(wrapped("\x10\x0chot\x10\x07 text", "> "), "> hot text\n");
    EXPECT_EQ(wrapped("", "> "), "");
}

}  // namespace
