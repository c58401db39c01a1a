#include "extras/dates/dates.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fileio/activity.h"
#include "tests/support/session_call.h"

namespace {

// A caller on a scripted line types the keys; once they run out the idle
// time-out ends the call. What the caller sees is the echo.
class DateInput : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("dates");
    }
    std::string type(const std::string& keys, int16_t strict)
    {
        start_call(keys);
        char d[9] = "garbage";
        input_birth_date(d, strict);
        echo_ = sent();
        return d;
    }
    // A new call after the last one ended (its logoff left the node
    // waiting for a call).
    void start_call(const std::string& keys)
    {
        state.session.logged_off = 0;
        state.runopts.activity = ACT_MENU;
        sent();
        SessionCall::type(keys);
    }
    std::string echo_;
};

TEST_F(DateInput, FirstDigitAboveOneBecomesAMonthWithLeadingZero)
{
    EXPECT_EQ(type("5151990\r", 0), "05151990");
    EXPECT_EQ(echo_.substr(0, 3), "05-");
    EXPECT_EQ(echo_, "05-15-1990\r\n");  // the caller's line ends are CR LF
}

TEST_F(DateInput, SixDigitsTakeTheNineteenHundreds)
{
    EXPECT_EQ(type("031596\r", 0), "03151996");
    EXPECT_EQ(echo_, "03-15-96\r\n");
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
    EXPECT_EQ(echo_.substr(0, 9), "12-\b\b  \b\b");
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
    EXPECT_EQ(echo_, "\r\n");
    EXPECT_EQ(type("12311969\r", 1), "");
    EXPECT_EQ(type("12311969\r", 0), "12311969");
    EXPECT_EQ(type("01011970\r", 1), "01011970");
}

TEST_F(DateInput, NinthDigitAndOtherKeysAreIgnored) { EXPECT_EQ(type("0101x1970y9\r", 0), "01011970"); }

TEST_F(DateInput, EndOfCallEmptiesTheBuffer) { EXPECT_EQ(type("0101", 0), ""); }

TEST_F(DateInput, InputDateStoresMidnightOrLeavesTheTime)
{
    uint32_t t = 12345;
    start_call("\r");
    input_date(&t);
    EXPECT_EQ(t, 12345u);
    start_call("12311996\r");
    input_date(&t);
    EXPECT_EQ(t, 851990400u);  // 1996-12-31 00:00 UTC
    start_call("12311969\r");  // refused in strict entry; the keys run out
    input_date(&t);
    EXPECT_EQ(t, 851990400u);
}

}  // namespace
