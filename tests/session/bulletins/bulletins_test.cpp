/*
 * Runs show_bulletins with different data strings and scripted keys, then checks the text sent to
 * the caller. Empty data selects default screens, three comma-separated fields name the menu, the
 * number prefix and the prompt, and a leading /CHECK lists changed bulletins instead. Screens are
 * written to a scratch drive with chosen modification times, because check mode compares those
 * with the user's last call.
 */
#include "session/bulletins/bulletins.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <string>

#include "session/sacs/sacs.h"
#include "tests/support/session_call.h"

namespace {

class Bulletins : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("bulletins");
        // Puts the last call 1000 seconds before the start: screens aged 10 or 20 seconds count as
        // new, the default age of 5000 as old.
        state.session.user.last_on = static_cast<uint32_t>(START_TIME - 1000);
    }

    // A screen file whose modification time is seconds_ago before the test's start.
    void screen(const std::string& name, const std::string& text, long seconds_ago = 5000)
    {
        put(name, text);
        // The time is set after the write, since writing stamps the file with the real time.
        utimbuf t{};
        t.actime = t.modtime = static_cast<time_t>(START_TIME - seconds_ago);
        ASSERT_EQ(utime((root + "/" + name).c_str(), &t), 0);
    }
};

TEST_F(Bulletins, EmptyDataShowsTheBulletinMenuAndReadsBySingleKeys)
{
    screen("bulletin.asc", "MENU OF BULLETINS\r\n");
    screen("bullet1.asc", "FIRST BULLETIN\r\n");
    // 1 shows a bulletin, 5 has no file, and ? repeats the menu, which is why the last check
    // searches from the not-found message onwards.
    type_when_waiting("15?\r");
    show_bulletins("");
    std::string seen = text_sent();
    size_t menu = seen.find("MENU OF BULLETINS");
    size_t first = seen.find("FIRST BULLETIN");
    size_t missing = seen.find("Bulletin not found");
    ASSERT_NE(menu, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(missing, std::string::npos);
    EXPECT_LT(menu, first);
    EXPECT_LT(first, missing);
    EXPECT_NE(seen.find("MENU OF BULLETINS", missing), std::string::npos);
}

TEST_F(Bulletins, ThreeFieldsTakeTypedNumbersUpTo9999)
{
    screen("news.asc", "NEWS MENU\r\n");
    screen("nb12.asc", "TWELFTH\r\n");
    // 12 finds nb12 and 0 is out of range. 10000 is cut to 1000, which lies within the limit of
    // 9999, so the range message appears once. The empty line ends the loop.
    type_when_waiting("12\r0\r10000\r\r");
    show_bulletins("news,nb,Which? ");
    std::string seen = text_sent();
    EXPECT_NE(seen.find("NEWS MENU"), std::string::npos);
    EXPECT_NE(seen.find("TWELFTH"), std::string::npos);
    size_t out = seen.find("Out of range");
    ASSERT_NE(out, std::string::npos);
    EXPECT_EQ(seen.find("Out of range", out + 1), std::string::npos);  // 10000 is cut to 4 characters
}

TEST_F(Bulletins, CheckModeListsTheBulletinsChangedSinceTheLastCall)
{
    screen("bullet1.asc", "one", 10);
    screen("bullet2.asc", "two", 5000);
    screen("bullet4.asc", "four", 20);
    screen("bullet3.ans", "three", 10);  // only the .asc variant is looked at
    // Bulletin 2 is older than the last call, leaving 1 and 4.
    show_bulletins("/CHECK,bulletin,bullet,New bulletins: ");
    EXPECT_EQ(text_sent(), "New bulletins: 1 4 \r\n");
    EXPECT_EQ(sacs_last_result(), 1);
}

TEST_F(Bulletins, CheckModeWithNothingNewPrintsNothing)
{
    screen("bullet2.asc", "two", 5000);
    // Preset to 1, so that the 0 found afterwards must come from check mode itself.
    set_sacs_last_result(1);
    show_bulletins("/check,bulletin,bullet,New: ");
    EXPECT_EQ(text_sent(), "");
    EXPECT_EQ(sacs_last_result(), 0);
}

TEST_F(Bulletins, CheckModeNeverLooksAtTheHighestNumber)
{
    screen("bulleti8.asc", "eight", 10);
    screen("bulleti9.asc", "nine", 10);
    // A seven-letter prefix gives a highest number of 9, and the check stops before it: 9 is as
    // new as 8 but is not listed.
    show_bulletins("/CHECK,bulletin,bulleti,N: ");
    EXPECT_EQ(text_sent(), "N: 8 \r\n");
}

TEST_F(Bulletins, ScreensAreFoundWhateverTheCaseOfTheirNames)
{
    screen("BULLETIN.ASC", "MENU IN CAPITALS\r\n");
    // Both variants carry the same text, so the test holds whichever one is shown.
    screen("BULLETIN.ANS", "MENU IN CAPITALS\r\n");
    screen("BULLET1.ASC", "ONE IN CAPITALS\r\n");
    screen("BULLET1.ANS", "ONE IN CAPITALS\r\n");
    type_when_waiting("1\r");
    show_bulletins("");
    std::string seen = text_sent();
    EXPECT_NE(seen.find("MENU IN CAPITALS"), std::string::npos) << seen;
    EXPECT_NE(seen.find("ONE IN CAPITALS"), std::string::npos) << seen;
}

TEST_F(Bulletins, HighestNumbersByPrefixLength)
{
    // With false the limit is 9. With true it shrinks as the prefix grows, down to 9 for seven
    // letters, where an eight-character name has room for one digit.
    EXPECT_EQ(highest_bulletin(false, 0), 9);
    EXPECT_EQ(highest_bulletin(true, 2), 9999);
    EXPECT_EQ(highest_bulletin(true, 4), 39);
    EXPECT_EQ(highest_bulletin(true, 6), 19);
    EXPECT_EQ(highest_bulletin(true, 7), 9);
}

TEST_F(Bulletins, ALongPrefixOrCheckAloneDoesNothing)
{
    screen("bulletin.asc", "MENU\r\n");
    // The prefix has nine letters, one more than a DOS file name holds. No keys are queued, so
    // neither call may wait at a prompt.
    show_bulletins("bulletin,toolongpx,Which? ");
    show_bulletins("/CHECK");
    EXPECT_EQ(text_sent(), "");
}

TEST_F(Bulletins, APrefixThatLeavesTheScreensDirectoryFindsNothing)
{
    screen("bulletin.asc", "MENU\r\n");
    put("secret1.asc", "SECRET");
    type_when_waiting("1\r\r");
    show_bulletins("bulletin,..\\sec,Which? ");
    EXPECT_EQ(text_sent().find("SECRET"), std::string::npos);
}

}  // namespace
