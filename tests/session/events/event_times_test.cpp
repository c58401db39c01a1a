// When each kind of event next and last fell due, against times given
// outright, in local time without daylight saving (UTC, and a zone five
// hours east of it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "layouts/eventrec.h"
#include "session/events/event_times.h"

namespace {

// Checks next_event_time() and prev_event_time() against dates worked out by hand. Each test
// builds an event record in memory, passes it with a chosen "now" and compares the result with
// at(), so the machine's clock plays no part. All times depend on the process's time zone, which
// the fixture sets before each test; a test that wants another zone must switch before it calls
// at().
class EventTimes : public ::testing::Test {
protected:
    void SetUp() override { use_zone("UTC0"); }
    void TearDown() override { use_zone("UTC0"); }

    static void use_zone(const char* tz)
    {
        // The C library takes up the changed variable for certain only after tzset().
        setenv("TZ", tz, 1);
        tzset();
    }

    // Local time of a calendar date and time of day.
    static time_t at(int year, int month, int day, int hour, int minute)
    {
        struct tm tm {};
        // struct tm counts years from 1900 and months from 0, so January 2027 is 127 and 0.
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_isdst = -1;
        return mktime(&tm);
    }

    static EVENTREC event(uint8_t when, uint32_t on, int hour, int minute, time_t last_run = 0)
    {
        // A last_run left at its default of 0 stands for an event that has never run.
        EVENTREC e{};
        e.when = when;
        e.on = on;
        e.hour = uint16_t(hour);
        e.minute = uint16_t(minute);
        e.last_run = uint32_t(last_run);
        e.flags = EVENTF_ACTIVE;
        return e;
    }
};

// The bit number is the weekday, counted from Sunday as 0.
constexpr uint32_t MONDAY = 1u << 1;
constexpr uint32_t WEDNESDAY = 1u << 3;
constexpr uint32_t SUNDAY = 1u << 0;

TEST_F(EventTimes, WeeklyEventBetweenItsDays)
{
    // 4 January 2027 is a Monday, so Tuesday the 5th lies between the two chosen days.
    EVENTREC e = event(EVENT_WEEKLY, MONDAY | WEDNESDAY, 3, 0, at(2027, 1, 4, 3, 0));
    time_t tuesday = at(2027, 1, 5, 10, 0);
    EXPECT_EQ(prev_event_time(e, tuesday), at(2027, 1, 4, 3, 0)) << "no missed run";
    EXPECT_EQ(next_event_time(e, tuesday), at(2027, 1, 6, 3, 0));
}

TEST_F(EventTimes, WeeklyEventMissedWhileTheNodeWasDown)
{
    EVENTREC e = event(EVENT_WEEKLY, MONDAY | WEDNESDAY, 3, 0, at(2027, 1, 4, 3, 0));
    EXPECT_EQ(prev_event_time(e, at(2027, 1, 6, 5, 0)), at(2027, 1, 6, 3, 0));
    // A past due time later than the last run is what marks a run as missed.
    EXPECT_GT(prev_event_time(e, at(2027, 1, 6, 5, 0)), time_t(e.last_run));
}

TEST_F(EventTimes, TheMinuteOfTheEventCountsOnce)
{
    time_t now = at(2027, 1, 6, 3, 0);
    EVENTREC e = event(EVENT_WEEKLY, MONDAY | WEDNESDAY, 3, 0, at(2027, 1, 4, 3, 0));
    // At 03:00 on Wednesday the earlier due time is still Monday's, while the next one is this
    // very minute. Once last_run holds that minute, the next is Monday the 11th.
    EXPECT_EQ(prev_event_time(e, now), at(2027, 1, 4, 3, 0)) << "the current minute is not past";
    EXPECT_EQ(next_event_time(e, now), now) << "the current minute is due";
    e.last_run = uint32_t(now);
    EXPECT_EQ(next_event_time(e, now), at(2027, 1, 11, 3, 0)) << "just run: a minute later counts";
}

TEST_F(EventTimes, WeeklyAcrossTheMonthEnd)
{
    EVENTREC e = event(EVENT_WEEKLY, SUNDAY, 23, 30);
    EXPECT_EQ(next_event_time(e, at(2027, 1, 30, 12, 0)), at(2027, 1, 31, 23, 30));
    // 31 January 2027 is a Sunday; one minute past 23:30 the event moves a whole week on, into
    // February.
    EXPECT_EQ(next_event_time(e, at(2027, 1, 31, 23, 31)), at(2027, 2, 7, 23, 30));
}

TEST_F(EventTimes, YearlyEventNextFallsInItsMonth)
{
    // A yearly date is month * 100 + day, so 1225 is 25 December.
    EVENTREC e = event(EVENT_YEARLY, 1225, 8, 0);
    EXPECT_EQ(next_event_time(e, at(2027, 3, 1, 9, 0)), at(2027, 12, 25, 8, 0));
    EXPECT_EQ(prev_event_time(e, at(2027, 3, 1, 9, 0)), at(2026, 12, 25, 8, 0));
}

TEST_F(EventTimes, MonthlyDayThirtyOneSkipsShortMonths)
{
    EVENTREC e = event(EVENT_MONTHLY, 31, 1, 0);
    EXPECT_EQ(next_event_time(e, at(2027, 4, 1, 0, 0)), at(2027, 5, 31, 1, 0));
    // Going back from 15 March, February has no 31st, so the search has to pass over it to
    // January.
    EXPECT_EQ(prev_event_time(e, at(2027, 3, 15, 0, 0)), at(2027, 1, 31, 1, 0));
    EVENTREC thirtieth = event(EVENT_MONTHLY, 30, 1, 0);
    EXPECT_EQ(next_event_time(thirtieth, at(2027, 2, 1, 0, 0)), at(2027, 3, 30, 1, 0));
}

TEST_F(EventTimes, LeapDayComesEveryFourYears)
{
    EVENTREC e = event(EVENT_YEARLY, 229, 12, 0);
    EXPECT_EQ(next_event_time(e, at(2027, 3, 1, 0, 0)), at(2028, 2, 29, 12, 0));
    EXPECT_EQ(next_event_time(e, at(2028, 2, 29, 11, 0)), at(2028, 2, 29, 12, 0));
    // The last 29 February before June 2027 is in 2024, so the search must reach back over several
    // years.
    EXPECT_EQ(prev_event_time(e, at(2027, 6, 1, 0, 0)), at(2024, 2, 29, 12, 0));
}

TEST_F(EventTimes, EveryXDaysCountsFromTheLastRun)
{
    EVENTREC e = event(EVENT_EVERY_X_DAYS, 3, 2, 0, at(2027, 1, 10, 2, 0));
    // The last run on the 10th plus 3 days gives the 13th, at the event's own time of day.
    EXPECT_EQ(next_event_time(e, at(2027, 1, 11, 9, 0)), at(2027, 1, 13, 2, 0));
    EXPECT_EQ(prev_event_time(e, at(2027, 1, 11, 9, 0)), at(2027, 1, 10, 2, 0)) << "none since: the last run";
    EXPECT_EQ(prev_event_time(e, at(2027, 1, 14, 9, 0)), at(2027, 1, 13, 2, 0));
    time_t now = at(2027, 1, 31, 9, 0);
    EXPECT_EQ(next_event_time(e, now), now) << "overdue";
    EVENTREC never = event(EVENT_EVERY_X_DAYS, 3, 2, 0, 0);
    EXPECT_EQ(next_event_time(never, now), now) << "never run: overdue";
    // Any time above 0 is later than the last_run of 0, so an event that never ran also counts as
    // missed.
    EXPECT_GT(prev_event_time(never, now), 0);
}

TEST_F(EventTimes, EventsThatCanNeverFallDue)
{
    time_t now = at(2027, 1, 5, 10, 0);
    // Each record breaks one rule and is otherwise valid; 0 is the answer for "never due", and
    // both functions have to give it.
    const EVENTREC none[] = {
        event(EVENT_WEEKLY, 0, 3, 0),                // no weekday
        event(EVENT_WEEKLY, 0x80, 3, 0),             // only a bit past Saturday
        event(EVENT_MONTHLY, 0, 3, 0),               // day 0
        event(EVENT_MONTHLY, 32, 3, 0),              // day 32
        event(EVENT_YEARLY, 1301, 3, 0),             // month 13
        event(EVENT_YEARLY, 230, 3, 0),              // 30 February
        event(EVENT_YEARLY, 431, 3, 0),              // 31 April
        event(EVENT_EVERY_X_DAYS, 0, 3, 0, now),     // every 0 days
        event(EVENT_WEEKLY, EVENT_WEEKDAYS, 25, 0),  // hour 25
        event(EVENT_WEEKLY, EVENT_WEEKDAYS, 3, 60),  // minute 60
    };
    for (const EVENTREC& e : none) {
        EXPECT_EQ(next_event_time(e, now), 0) << int(e.when) << " " << e.on << " " << e.hour << ":" << e.minute;
        EXPECT_EQ(prev_event_time(e, now), 0) << int(e.when) << " " << e.on << " " << e.hour << ":" << e.minute;
    }
}

TEST_F(EventTimes, KindsWithoutATimeOfDay)
{
    time_t now = at(2027, 1, 5, 10, 0);
    for (uint8_t when : {EVENT_AT_LOGOFF, EVENT_ECHO_POSTED, EVENT_INT_ECHO_POSTED, uint8_t(7), uint8_t(200)}) {
        // The day and time are valid, so the 0 comes from the kind alone, the numbers 7 and 200
        // included.
        EVENTREC e = event(when, 1, 3, 0);
        EXPECT_EQ(next_event_time(e, now), 0) << int(when);
        EXPECT_EQ(prev_event_time(e, now), 0) << int(when);
    }
}

TEST_F(EventTimes, LocalTimeEastOfUtc)
{
    // In a POSIX zone string the offset is what is added to local time to get UTC, so -5 means
    // five hours east.
    use_zone("XST-5");
    EVENTREC e = event(EVENT_WEEKLY, EVENT_WEEKDAYS, 0, 0);
    time_t now = at(2027, 1, 5, 10, 0);
    time_t next = next_event_time(e, now);
    EXPECT_EQ(next, at(2027, 1, 6, 0, 0));
    struct tm utc {};
    gmtime_r(&next, &utc);
    EXPECT_EQ(utc.tm_mday, 5) << "local midnight is 19:00 UTC the day before";
    EXPECT_EQ(utc.tm_hour, 19);
    EVENTREC monday = event(EVENT_WEEKLY, MONDAY, 2, 0);
    // 01:00 on Tuesday the 5th is still Monday 20:00 in UTC, so a weekday taken from UTC would be
    // one day off.
    EXPECT_EQ(next_event_time(monday, at(2027, 1, 5, 1, 0)), at(2027, 1, 11, 2, 0)) << "the weekday is the local one";
}

}  // namespace
