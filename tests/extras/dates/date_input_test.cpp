#include "extras/dates/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "session/runstate.h"

namespace {

std::string g_keys;
size_t g_next = 0;
std::string g_echo;
RUNSTATE* g_state = nullptr;

uint8_t next_key()
{
    if (g_next >= g_keys.size()) {
        g_state->session.logged_off = 1;  // out of keys: the call ends
        return 0;
    }
    return static_cast<uint8_t>(g_keys[g_next++]);
}

void capture(const char* text) { g_echo += text; }

class DateInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_run_state(state_);
        old_ = set_run_state(&state_);
        g_state = &state_;
        DATEINPUTIO io = {next_key, capture};
        install_date_input_io(&io);
        g_echo.clear();
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void TearDown() override
    {
        install_date_input_io(nullptr);
        set_run_state(old_);
    }
    std::string type(const std::string& keys, int16_t strict)
    {
        g_keys = keys;
        g_next = 0;
        g_echo.clear();
        state_.session.logged_off = 0;
        char d[9] = "garbage";
        input_birth_date(d, strict);
        return d;
    }
    RUNSTATE state_;
    RUNSTATE* old_ = nullptr;
};

TEST_F(DateInput, FirstDigitAboveOneBecomesAMonthWithLeadingZero)
{
    EXPECT_EQ(type("5151990\r", 0), "05151990");
    EXPECT_EQ(g_echo.substr(0, 3), "05-");
    EXPECT_EQ(g_echo, "05-15-1990\n");
}

TEST_F(DateInput, SixDigitsTakeTheNineteenHundreds)
{
    EXPECT_EQ(type("031596\r", 0), "03151996");
    EXPECT_EQ(g_echo, "03-15-96\n");
}

TEST_F(DateInput, LeapDaysOnlyInLeapYears)
{
    EXPECT_EQ(type("02291997\r", 0), "");  // refused: Enter ignored until the keys run out
    EXPECT_EQ(type("02292000\r", 0), "02292000");
    EXPECT_EQ(type("02291996\r", 0), "02291996");
    EXPECT_EQ(type("02291900\r", 0), "");
    EXPECT_EQ(type("02301996\r", 0), "");
}

TEST_F(DateInput, ThirtyDayMonthsAndDayBounds)
{
    EXPECT_EQ(type("04311990\r", 0), "");
    EXPECT_EQ(type("04301990\r", 0), "04301990");
    EXPECT_EQ(type("01311990\r", 0), "01311990");
    EXPECT_EQ(type("01001990\r", 0), "01001990");  // day 00 is not refused
    EXPECT_EQ(type("014"
                   "1990\r",
                   0),
              "01041990");  // '4' at the day's start: 04
    EXPECT_EQ(type("0135"
                   "1"
                   "1990\r",
                   0),
              "01311990");  // day 35 refused, then 31
}

TEST_F(DateInput, BadMonthsAreRefusedKeyByKey)
{
    EXPECT_EQ(type("005"
                   "15"
                   "1990\r",
                   0),
              "05151990");  // month 00 refused
    EXPECT_EQ(type("132"
                   "01"
                   "1990\r",
                   0),
              "12011990");  // month 13 refused
}

TEST_F(DateInput, BackspaceErasesTheDigitAndTheDash)
{
    EXPECT_EQ(type("12\b1"
                   "25"
                   "1990\r",
                   0),
              "11251990");
    EXPECT_EQ(g_echo.substr(0, 9), "12-\b\b  \b\b");
    EXPECT_EQ(type("\b\b12251990\b5\r", 0), "12251995");
}

TEST_F(DateInput, EnterOnlyWithSixOrEightDigits)
{
    EXPECT_EQ(type("\r1225\r1\r990\r", 0), "12251990");
    EXPECT_EQ(type("122519\r", 0), "12251919");
}

TEST_F(DateInput, StrictTakesAnEmptyAnswerAndRefusesYearsBefore1970)
{
    EXPECT_EQ(type("\r", 1), "");
    EXPECT_EQ(g_echo, "\n");
    EXPECT_EQ(type("12311969\r", 1), "");
    EXPECT_EQ(type("12311969\r", 0), "12311969");
    EXPECT_EQ(type("01011970\r", 1), "01011970");
}

TEST_F(DateInput, NinthDigitAndOtherKeysAreIgnored) { EXPECT_EQ(type("0101x1970y9\r", 0), "01011970"); }

TEST_F(DateInput, EndOfCallEmptiesTheBuffer) { EXPECT_EQ(type("0101", 0), ""); }

TEST_F(DateInput, InputDateStoresMidnightOrLeavesTheTime)
{
    uint32_t t = 12345;
    g_keys = "\r";
    g_next = 0;
    input_date(&t);
    EXPECT_EQ(t, 12345u);
    g_keys = "12311996\r";
    g_next = 0;
    state_.session.logged_off = 0;
    input_date(&t);
    EXPECT_EQ(t, 851990400u);  // 1996-12-31 00:00 UTC
    g_keys = "12311969\r";     // refused in strict entry; the keys run out
    g_next = 0;
    state_.session.logged_off = 0;
    input_date(&t);
    EXPECT_EQ(t, 851990400u);
}

}  // namespace
