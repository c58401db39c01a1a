/*
 * Pins the stored BBS entry at 78 bytes and checks, case by case from a table, how a string of
 * digits is laid out as a phone number.
 */
#include "extras/bbslist/bbslist.h"

#include <gtest/gtest.h>

#include "tests/support/printed_case.h"

namespace {

TEST(BbsList, RecordSizeIs78)
{
    EXPECT_EQ(get_bbslist_rec_size(), 78);
    EXPECT_EQ(sizeof(BBSENTRY), 78u);
}

struct PhoneCase {
    const char* digits;
    const char* shown;
};

// gtest finds this by argument type and prints both strings of a failing case instead of its raw
// bytes.
void PrintTo(const PhoneCase& c, std::ostream* os)
{
    print_text(c.digits, os);
    *os << " shown as ";
    print_text(c.shown, os);
}

class FormatPhone : public ::testing::TestWithParam<PhoneCase> {};

TEST_P(FormatPhone, AreaCodeInParenthesesThenThreeHyphenFour)
{
    // The longest result, "(555)123-4567", takes 14 bytes with its NUL.
    char out[16];
    format_phone(out, GetParam().digits);
    EXPECT_STREQ(out, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatPhone,
                         ::testing::Values(PhoneCase{"5551234567", "(555)123-4567"},
                                           PhoneCase{"0000000000", "(000)000-0000"},
                                           PhoneCase{"55512345678", "(555)123-4567"},  // only ten are used
                                           PhoneCase{"555123", "(555)123-"}, PhoneCase{"", "()-"}));

}  // namespace
