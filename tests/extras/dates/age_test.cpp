/*
 * Checks the age in whole years, both for a given day and for the host clock's day, and the
 * leap-year rule. The table cases pass their own reference day, so they need no clock; the last
 * age test moves a manual clock across a birthday instead.
 */
#include "extras/dates/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/host/host_clock.h"
#include "tests/support/printed_case.h"

namespace {

// Converts calendar numbers to the offsets of struct tm: 1996, 12, 30 becomes tm_year 96, tm_mon
// 11, tm_mday 30. The weekday and day of the year stay zero and do not match the date.
struct tm on(int year, int month, int day)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return t;
}

struct AgeCase {
    const char* birthday;
    int y, m, d;
    int16_t age;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of AgeCase.
void PrintTo(const AgeCase& c, std::ostream* os)
{
    *os << "born " << c.birthday << " on " << c.y << "-" << c.m << "-" << c.d << " is " << c.age;
}

class Age : public ::testing::TestWithParam<AgeCase> {};

TEST_P(Age, CountsWholeYears)
{
    const AgeCase& c = GetParam();
    EXPECT_EQ(calc_age_on(c.birthday, on(c.y, c.m, c.d)), c.age)
        << c.birthday << " on " << c.y << "-" << c.m << "-" << c.d;
}

// A birth date ahead counts below zero: 2026 - 2030 is -4, and October 1 has passed by December
// 27, so no further year comes off. Malformed birthdays give 0.
INSTANTIATE_TEST_SUITE_P(Table, Age,
                         ::testing::Values(AgeCase{"12311970", 1996, 12, 30, 25},  // the day before
                                           AgeCase{"12311970", 1996, 12, 31, 26},  // on the birthday
                                           AgeCase{"12311970", 1997, 1, 1, 26}, AgeCase{"01011980", 2000, 1, 1, 20},
                                           AgeCase{"01011980", 1999, 12, 31, 19},
                                           AgeCase{"06151990", 2026, 5, 31, 35},  // month still to come
                                           AgeCase{"06151990", 2026, 6, 14, 35},  // day still to come
                                           AgeCase{"06151990", 2026, 6, 15, 36}, AgeCase{"06151990", 2026, 7, 1, 36},
                                           AgeCase{"02291996", 2025, 2, 28, 28},  // leap birthday
                                           AgeCase{"02291996", 2025, 3, 1, 29}, AgeCase{"02291996", 2024, 2, 29, 28},
                                           AgeCase{"10012030", 2026, 12, 27, -4},  // birth date ahead
                                           AgeCase{"", 2026, 1, 1, 0},
                                           AgeCase{"1231197", 2026, 1, 1, 0},  // seven digits
                                           AgeCase{"12-31-70", 2026, 1, 1, 0}, AgeCase{"1231197X", 2026, 1, 1, 0}));

TEST(Age, NullBirthdayIsZero) { EXPECT_EQ(calc_age_on(nullptr, on(2000, 1, 1)), 0); }

TEST(Age, TodayComesFromTheHostClock)
{
    // In a zone west of UTC, 851990400 would still fall on December 30.
    setenv("TZ", "UTC0", 1);
    tzset();
    MANUALCLOCK clock;
    install_manual_clock(&clock, 851990400);  // 1996-12-31 00:00 UTC
    EXPECT_EQ(calc_age("12311970"), 26);
    set_host_clock(nullptr);
    install_manual_clock(&clock, 851990399);  // one second earlier
    EXPECT_EQ(calc_age("12311970"), 25);
    set_host_clock(nullptr);
}

// Century years count only when 400 divides them: 2000 and 2400 do, 1900 and 2100 do not.
TEST(LeapYear, Rules)
{
    EXPECT_TRUE(is_leap_year(1996));
    EXPECT_TRUE(is_leap_year(2000));
    EXPECT_FALSE(is_leap_year(1997));
    EXPECT_FALSE(is_leap_year(1900));
    EXPECT_FALSE(is_leap_year(2100));
    EXPECT_TRUE(is_leap_year(2400));
}

}  // namespace
