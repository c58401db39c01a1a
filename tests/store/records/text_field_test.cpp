/*
 * Checks that fixed-size text fields are written cut, terminated and zero-filled, and read back
 * within the bounds of both field and buffer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "layouts/text_field.h"

TEST(TextField, CutsWithAForcedTerminatorAndZeroTail)
{
    char f[6];
    // The x fill makes a byte the setter leaves unwritten show up in the memcmp checks.
    memset(f, 'x', sizeof f);
    EXPECT_EQ(set_text_field(f, "abcdefgh"), 0);
    EXPECT_EQ(memcmp(f, "abcde\0", 6), 0);
    EXPECT_EQ(set_text_field(f, "ab"), 1);
    EXPECT_EQ(memcmp(f, "ab\0\0\0\0", 6), 0);
    EXPECT_EQ(set_text_field(f, "abcde"), 1);
    EXPECT_EQ(set_text_field(f, nullptr), 1);
    EXPECT_EQ(f[0], 0);
}

TEST(TextField, ReadsAFieldWithoutTerminatorSafely)
{
    const char f[4] = {'w', 'x', 'y', 'z'};
    char out[16];
    get_text_field(out, sizeof out, f);
    EXPECT_STREQ(out, "wxyz");
    EXPECT_EQ(text_field_length(f), 4u);
    char small[3];
    get_text_field(small, sizeof small, f);
    EXPECT_STREQ(small, "wx");
}
