/*
 * Checks when the sysop counts as available for a chat, by the schedule in chathour.ctl and by the
 * override in chat_avail. Tests write a schedule into a temporary board and then ask
 * chat_hours_allow() about a time made by at(), which needs no clock. The last test goes through
 * is_sysop_available() instead, which takes the time from the host clock, so it installs a manual
 * one and fixes the time zone.
 */
#include "extras/chat/chat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "store/records/runstate.h"
#include "tests/support/temp_board.h"

namespace {

// 27 Dec 2026 is a Sunday.
struct tm at(int month, int day, int wday, int hour, int minute)
{
    // Years count from 1900 and months from 0, so 126 is 2026 and December is 11. The weekday is
    // taken as given, not worked out from the date, so a test of a weekday line must pass the
    // right one.
    struct tm t = {};
    t.tm_year = 126;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_wday = wday;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

class ChatHours : public TempBoardTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(open_board('H', "chathrs"));
        set_text_field(state_.config.system_dir, "H:\\");
    }
    void TearDown() override
    {
        // The manual clock is a local variable of the test that installs it, so the host clock
        // must not go on pointing to it.
        set_host_clock(nullptr);
        close_board();
    }
    void schedule(const std::string& text) { ASSERT_TRUE(write_host_file(host("chathour.ctl"), text)); }
};

TEST_F(ChatHours, WindowPastMidnight)
{
    schedule("all 22:00-02:00\n");
    // The range ends before it starts, so it runs over midnight: 23:30 and 01:00 are inside, 02:00
    // is its last minute, and 02:01 and 21:59 are out.
    struct {
        int h, m;
        int16_t want;
    } cases[] = {{23, 30, 1}, {1, 0, 1}, {22, 0, 1}, {2, 0, 1}, {2, 1, 0}, {21, 59, 0}, {12, 0, 0}};
    for (auto c : cases) EXPECT_EQ(chat_hours_allow(at(12, 27, 0, c.h, c.m)), c.want) << c.h << ":" << c.m;
}

TEST_F(ChatHours, BothEndsAreIncluded)
{
    schedule("all 10:00-11:00\n");
    EXPECT_EQ(chat_hours_allow(at(1, 1, 4, 10, 0)), 1);
    EXPECT_EQ(chat_hours_allow(at(1, 1, 4, 11, 0)), 1);
    EXPECT_EQ(chat_hours_allow(at(1, 1, 4, 11, 1)), 0);
    EXPECT_EQ(chat_hours_allow(at(1, 1, 4, 9, 59)), 0);
}

TEST_F(ChatHours, MonthZeroMeansEveryMonth)
{
    schedule("0/15 10:00-11:00\n");
    EXPECT_EQ(chat_hours_allow(at(3, 15, 0, 10, 30)), 1);
    EXPECT_EQ(chat_hours_allow(at(11, 15, 0, 10, 30)), 1);
    EXPECT_EQ(chat_hours_allow(at(11, 16, 0, 10, 30)), 0);
}

TEST_F(ChatHours, MonthAndDayLine)
{
    // On 25 December 15:00 is allowed by the dated line alone. On the 26th that line does not
    // apply and "all" decides, which refuses 15:00 and allows 09:30.
    schedule("12/25 00:00-23:59\nall 09:00-10:00\n");
    EXPECT_EQ(chat_hours_allow(at(12, 25, 5, 15, 0)), 1);
    EXPECT_EQ(chat_hours_allow(at(12, 26, 6, 15, 0)), 0);
    EXPECT_EQ(chat_hours_allow(at(12, 26, 6, 9, 30)), 1);
}

TEST_F(ChatHours, FirstApplyingLineDecides)
{
    schedule("sunday 08:00-09:00\nall 00:00-23:59\n");
    EXPECT_EQ(chat_hours_allow(at(12, 27, 0, 12, 0)), 0);  // Sunday: only the first line counts
    EXPECT_EQ(chat_hours_allow(at(12, 28, 1, 12, 0)), 1);  // Monday: falls through to "all"
}

TEST_F(ChatHours, WeekdaysInAnyCaseAndSeveralRanges)
{
    // 21:30 is the last minute of Monday's third range, so the ranges after the first count too.
    // Tuesday has no line at all and gets 0.
    schedule("MON 08:00-09:00 13:00-14:00 20:00-21:30\nwed 10:00-10:30\n");
    EXPECT_EQ(chat_hours_allow(at(12, 28, 1, 13, 30)), 1);
    EXPECT_EQ(chat_hours_allow(at(12, 28, 1, 21, 30)), 1);
    EXPECT_EQ(chat_hours_allow(at(12, 28, 1, 12, 0)), 0);
    EXPECT_EQ(chat_hours_allow(at(12, 30, 3, 10, 15)), 1);
    EXPECT_EQ(chat_hours_allow(at(12, 29, 2, 10, 15)), 0);
}

TEST_F(ChatHours, LinesWithoutBlankAreSkippedAndGarbageIsHarmless)
{
    // The fourth line is the one that decides. Its unreadable first range is passed over and
    // 10:00-11:00 still counts, so 10:30 gives 1. 12:00 gives 0 because the last line, which would
    // allow it, is not reached.
    schedule("all\n\n??? 1:2\nall xx:yy-zz 10:00-11:00 \nall 00:00-23:59\n");
    EXPECT_EQ(chat_hours_allow(at(12, 27, 0, 10, 30)), 1);
    EXPECT_EQ(chat_hours_allow(at(12, 27, 0, 12, 0)), 0);
}

TEST_F(ChatHours, MissingScheduleMeansUnavailable) { EXPECT_EQ(chat_hours_allow(at(12, 27, 0, 12, 0)), 0); }

TEST_F(ChatHours, ForcedStatesOverrideTheSchedule)
{
    schedule("all 00:00-23:59\n");
    // The schedule is in local time; with the zone set to UTC the clock's fixed second is 14:27 on
    // every machine.
    setenv("TZ", "UTC0", 1);
    tzset();
    MANUALCLOCK clock;
    install_manual_clock(&clock, 1798381672);
    state_.sysstat.chat_avail = CHAT_BY_HOURS;
    EXPECT_EQ(is_sysop_available(), 1);
    state_.sysstat.chat_avail = CHAT_FORCED_OFF;
    EXPECT_EQ(is_sysop_available(), 0);
    state_.sysstat.chat_avail = 3;  // treated as the schedule
    EXPECT_EQ(is_sysop_available(), 1);
    // Rewriting the file changes the next answer, so the schedule is read afresh and not kept from
    // the earlier calls.
    schedule("all 01:00-02:00\n");
    EXPECT_EQ(is_sysop_available(), 0);  // 14:27 UTC
    state_.sysstat.chat_avail = CHAT_FORCED_ON;
    EXPECT_EQ(is_sysop_available(), 1);
}

}  // namespace
