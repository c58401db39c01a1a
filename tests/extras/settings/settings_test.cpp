/*
 * Runs a table of strings through the in-place blank trimmer and checks both the zero result and
 * the text left behind. Only spaces count as blanks: runs inside the text and tabs must survive.
 */
#include "extras/settings/user_settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/printed_case.h"

namespace {

struct TrimCase {
    const char* in;
    const char* out;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of TrimCase.
void PrintTo(const TrimCase& c, std::ostream* os)
{
    print_text(c.in, os);
    *os << " to ";
    print_text(c.out, os);
}

class TrimBlanks : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimBlanks, RemovesLeadingAndTrailingBlanksOnly)
{
    // The trimmer writes into its argument, so the literal is copied first; an entry may have 63
    // characters at most.
    char buf[64];
    strcpy(buf, GetParam().in);
    EXPECT_EQ(trim_blanks(buf), 0);
    EXPECT_STREQ(buf, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Table, TrimBlanks,
                         ::testing::Values(TrimCase{"  John Smith  ", "John Smith"},
                                           TrimCase{"John  Smith", "John  Smith"}, TrimCase{"     ", ""},
                                           TrimCase{"", ""}, TrimCase{"\tTab\t", "\tTab\t"}, TrimCase{" x", "x"},
                                           TrimCase{"x ", "x"}));

TEST(TrimBlanks, NullIsLeftAlone) { EXPECT_EQ(trim_blanks(nullptr), 0); }

}  // namespace
