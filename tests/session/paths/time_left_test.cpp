/*
 * Checks get_time_left on a stopped clock: the limit less the time used, lowered to the time until
 * the next event when that is nearer.
 */
#include "tests/session/paths/sessutil_fixture.h"

#include "session/paths/session_util.h"

using TimeLeft = SessUtil;

TEST_F(TimeLeft, LimitMinusTimeUsed)
{
    state.session.time_limit = 3600;
    state.session.logon_time = static_cast<int32_t>(TEST_NOW - 600);
    state.session.user.time_today = 1200;
    // 3600 less 600 seconds on this call and 1200 already counted today leaves 1800.
    EXPECT_EQ(get_time_left(), 1800);
}

TEST_F(TimeLeft, ANearerEventCapsIt)
{
    state.session.time_limit = 1800;
    state.session.logon_time = static_cast<int32_t>(TEST_NOW);
    state.session.event_time = static_cast<int32_t>(TEST_NOW + 600);
    EXPECT_EQ(get_time_left(), 600);
    // With -1 no event is set, so the full 1800 seconds return.
    state.session.event_time = -1;
    EXPECT_EQ(get_time_left(), 1800);
    // 4000 seconds away is beyond the 1800 left, so this event changes nothing.
    state.session.event_time = static_cast<int32_t>(TEST_NOW + 4000);
    EXPECT_EQ(get_time_left(), 1800);
}

TEST_F(TimeLeft, MayBeNegative)
{
    state.session.time_limit = 60;
    state.session.logon_time = static_cast<int32_t>(TEST_NOW - 100);
    EXPECT_EQ(get_time_left(), -40);
    state.session.event_time = static_cast<int32_t>(TEST_NOW + 5);
    EXPECT_EQ(get_time_left(), -40);  // the event only caps a positive time
}
