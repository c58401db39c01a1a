#include "session/users/user_vars.h"
#include "tests/session/users/users_fixture.h"

namespace {

int32_t var(const char* name)
{
    size_t pos = 0;
    int32_t v = 0;
    EXPECT_GE(get_var(name, &pos, &v), 0) << name;
    return v;
}

int cond(const char* text)
{
    size_t pos = 0;
    return test_var_condition(text, &pos);
}

std::string shown(const char* code)
{
    size_t pos = 0;
    char out[64];
    format_var(code, &pos, out, sizeof out);
    return out;
}

int fixed_random() { return 12345; }

}  // namespace

TEST_F(UserBase, VariablesWrapToTheirWidthAndShareBytes)
{
    // 300 - 256 = 44 in one byte; 70000 - 65536 = 4464 in two.
    assign_var("C1=300");
    EXPECT_EQ(var("C1"), 44);
    assign_var("I1=70000");
    EXPECT_EQ(var("I1"), 4464);
    assign_var("C1=1");
    assign_var("C2=1");
    // The low byte comes first: 1 + 1 * 256 = 257.
    EXPECT_EQ(var("I1"), 257);
    EXPECT_EQ(var("1"), 257);
    // C21, I11 and 6 all begin at byte 20, the first one kept in the user record.
    assign_var("C21=7");
    EXPECT_EQ(state.session.user.vars[0], 7);
    EXPECT_EQ(var("I11"), 7);
    EXPECT_EQ(var("6"), 7);
}

TEST_F(UserBase, SignedNamesAffectComparisonAndPrintingOnly)
{
    assign_var("CS1=-1");
    EXPECT_EQ(var("C1"), 255);
    EXPECT_EQ(cond("@CS1<0"), 0);
    EXPECT_EQ(shown("CS1"), "-1");
    EXPECT_EQ(shown("C1"), "255");
    assign_var("S3=-5");
    EXPECT_EQ(cond("@S3<0"), 1);
    // Without the S the same four bytes compare as a large positive number.
    EXPECT_EQ(cond("@3<0"), 0);
    EXPECT_EQ(shown("S3"), "-5");
}

TEST_F(UserBase, ArithmeticAndRandomOperands)
{
    assign_var("5=20");
    // Division by zero leaves the variable alone.
    assign_var("5/0");
    EXPECT_EQ(var("5"), 20);
    assign_var("5=R0");
    EXPECT_EQ(var("5"), 0);
    set_random_source(fixed_random);
    assign_var("12+R100");
    // 12345 modulo 100 is 45, added to 0.
    EXPECT_EQ(var("12"), 45);
    set_random_source(nullptr);
    assign_var("I4=9");
    assign_var("IS4-V5");
    EXPECT_EQ(var("I4"), 9);
    assign_var("5=4");
    assign_var("IS4*V5");
    EXPECT_EQ(var("I4"), 36);
    assign_var("C3=10");
    // % is no operator here; a remainder would have given 0.
    assign_var("C3%2");
    EXPECT_EQ(var("C3"), 10);
}

TEST_F(UserBase, InvalidNamesChangeNothing)
{
    uint8_t before[40];
    memcpy(before, state.session.user.vars, 40);
    // C61, I31 and 16 would each begin at byte 60, just past the storage.
    assign_var("C61=1");
    assign_var("I31=1");
    assign_var("16=1");
    assign_var("C0=1");
    EXPECT_EQ(memcmp(before, state.session.user.vars, 40), 0);
    for (uint8_t b : state.session.vars) EXPECT_EQ(b, 0);
}

TEST_F(UserBase, SessionFlags)
{
    assign_var("F40S");
    // Flag numbers are held to 1 to 32: F40 sets the bit of F32, and F0C below clears F1.
    EXPECT_EQ(state.session.user_flags[3], 0x80);
    assign_var("F1S");
    assign_var("F9S");
    assign_var("F0C");
    EXPECT_EQ(state.session.user_flags[0], 0);
    EXPECT_EQ(state.session.user_flags[1], 1);
    assign_var("F9c");
    EXPECT_EQ(state.session.user_flags[1], 0);
    assign_var("F2!");
    EXPECT_EQ(cond("@F2"), 1);
    assign_var("F2!");
    EXPECT_EQ(cond("@F2"), 0);
    EXPECT_EQ(cond("@T"), 1);
    assign_var("F5S");
    EXPECT_EQ(shown("F5yes~no~"), "yes");
    EXPECT_EQ(shown("F6yes~no~"), "no");
}

TEST_F(UserBase, ComparisonOperators)
{
    assign_var("C5=3");
    assign_var("C6=4");
    EXPECT_EQ(cond("@C5=3"), 1);
    EXPECT_EQ(cond("@C5!=3"), 0);
    EXPECT_EQ(cond("@C5<=3"), 1);
    EXPECT_EQ(cond("@C5>=4"), 0);
    EXPECT_EQ(cond("@C5>2"), 1);
    EXPECT_EQ(cond("@C5<VC6"), 1);
    EXPECT_EQ(cond("@C5#3"), 1);  // any other single character counts as =
    // An unknown name makes the condition false.
    EXPECT_EQ(cond("@X5=3"), 0);
}
