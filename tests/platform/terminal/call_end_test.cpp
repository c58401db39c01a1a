// The end of a call seen by the terminal: a carrier drop during output and
// the inactivity time-out, both ending the call through the session's
// logoff.

#include <string>

#include "tests/support/platform_call.h"

namespace {

struct Calls {
    int hung_up = 0;
    int timed_out = 0;
    // Stays -1 until a prompt is printed, since 0 could be a prompt number.
    int prompt = -1;
    int events = 0;
    int queue_polls = 0;
    // With 1 a wait goes on; an event code put here ends it.
    int queue_answer = 1;
};
// The session takes plain function pointers, which cannot carry an object along. The callbacks
// reach the counters of the running test through this pointer, so SetUp sets it before installing
// them.
Calls* calls = nullptr;

int record_hung_up()
{
    ++calls->hung_up;
    // A callback that replaces the logoff has to set the end mark itself, and the count shows
    // whether it was called more than once.
    run_session().logged_off = 1;
    return 0;
}

void record_timed_out()
{
    ++calls->timed_out;
    run_session().logged_off = 1;
}

int record_prompt(uint16_t n)
{
    calls->prompt = n;
    out_printf("timed out");
    return 0;
}

void record_events(int)
{
    ++calls->events;
    // Takes the due time away, so the same event does not end the next wait as well.
    run_session().event_time = -1;
}

int record_queue_poll()
{
    ++calls->queue_polls;
    return calls->queue_answer;
}

class CallEndTest : public PlatformCall {
protected:
    Calls seen;
    void SetUp() override
    {
        PlatformCall::SetUp();
        calls = &seen;
        change_session([](SESSIONLINK& link) {
            link.logoff_hung_up = record_hung_up;
            link.logoff_timed_out = record_timed_out;
            link.print_prompt = record_prompt;
            link.run_due_events = record_events;
            link.poll_node_queue = record_queue_poll;
        });
    }
};

TEST_F(CallEndTest, CarrierDropDuringOutputEndsTheCallOnce)
{
    out_printf("before ");
    // Reading the output also empties it. The limit of one byte further down counts only what was
    // sent after this point.
    EXPECT_EQ(sent(), "before ");
    drop_carrier();
    EXPECT_EQ(out_printf("lost in the middle of this text"), 0);
    EXPECT_EQ(seen.hung_up, 1);
    EXPECT_TRUE(out_state.flags & OUTF_CARRIER_LOST);
    EXPECT_TRUE(out_state.flags & OUTF_ABORTED);
    // One byte went to the driver before its status showed the drop; the rest
    // of the text never left the engine.
    EXPECT_LE(sent().size(), 1u);
    EXPECT_EQ(out_char('x'), 1);
    EXPECT_EQ(seen.hung_up, 1);
    EXPECT_EQ(get_key(0), KEY_CALL_ENDED);
    char buf[10];
    EXPECT_STREQ(input_line(buf, 5), "");
}

TEST_F(CallEndTest, CarrierWatchEndsAWaitForAKey)
{
    drop_carrier();
    EXPECT_EQ(check_carrier(), 1);
    EXPECT_EQ(seen.hung_up, 1);
    EXPECT_EQ(get_char(), 0);
}

TEST_F(CallEndTest, CarrierWatchEndsAWaitStartedWithCarrier)
{
    // No session to end the call: only the end mark.
    change_session([](SESSIONLINK& link) { link.logoff_hung_up = SESSIONLINK_ABSENT.logoff_hung_up; });
    // The replacement for poll must be a plain function, so its lambda cannot capture anything and
    // gets at the line through a static pointer.
    static LINE* watched;
    watched = &line;
    use_poll([](pollfd*, nfds_t, int) -> int {
        // The signals drop from inside the wait, after get_key has begun with the carrier present.
        // Returning 0 tells the caller that poll timed out with nothing to read.
        set_script_signals(watched, 0);
        return 0;
    });
    // KEY_LOCAL without a character is what a wait returns when something other than a key ended
    // it.
    EXPECT_EQ(get_key(0), KEY_LOCAL);
    EXPECT_EQ(state.session.logged_off, 1);
}

TEST_F(CallEndTest, LocalCallIgnoresTheCarrier)
{
    set_local_call();
    drop_carrier();
    EXPECT_EQ(check_carrier(), 0);
    out_printf("local");
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(seen.hung_up, 0);
}

TEST_F(CallEndTest, InactivityTimeOutFiresAfterTheConfiguredMinutes)
{
    state.config.input_timeout = 3;
    time_t start = host_now();
    uint16_t key = get_key(0);
    EXPECT_EQ(key, KEY_LOCAL);
    EXPECT_EQ(seen.prompt, 16);
    EXPECT_EQ(seen.timed_out, 1);
    EXPECT_EQ(state.session.logged_off, 1);
    // Three minutes are 180 seconds on the test's clock. The upper limit leaves room for the steps
    // in which that clock advances.
    EXPECT_GE(host_now() - start, 180);
    EXPECT_LT(host_now() - start, 182);
    EXPECT_NE(sent().find("timed out"), std::string::npos);
    EXPECT_FALSE(out_state.flags & OUTF_CODES_AS_TEXT);
}

TEST_F(CallEndTest, KeysBeforeTheTimeOutKeepTheCallGoing)
{
    state.config.input_timeout = 1;
    static MANUALCLOCK* c;
    static LINE* l;
    c = &clock;
    l = &line;
    // The caller types a key 50 seconds into each wait.
    use_poll([](pollfd*, nfds_t, int) -> int {
        advance_manual_clock(c, 50000);
        feed_script_line(l, "k", 1);
        return 0;
    });
    // Five waits of 50 seconds add up to 250, well over the limit of 60. The call survives only if
    // the time-out starts anew with each key.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(get_key(0), 'k');
    EXPECT_EQ(seen.timed_out, 0);
    EXPECT_GE(host_now() - START_TIME, 250);
}

TEST_F(CallEndTest, LocalLogonHasNoTimeOutWithoutABoardPassword)
{
    set_local_call();
    static MANUALCLOCK* c;
    static int polls;
    c = &clock;
    // A static keeps its value when the test is repeated in the same process, so it is reset here.
    polls = 0;
    use_poll([](pollfd*, nfds_t, int timeout) -> int {
        // A timeout of 0 or less still moves the clock by 1, so that time passes on every poll.
        advance_manual_clock(c, timeout > 0 ? timeout : 1);
        // With no time-out in force, only a key can end this wait. It comes from the local
        // keyboard, hence the KEY_LOCAL bit in the result.
        if (++polls == 200) bios_stuff_key('z');
        return 0;
    });
    EXPECT_EQ(get_key(0), 'z' | KEY_LOCAL);
    EXPECT_EQ(seen.timed_out, 0);
}

TEST_F(CallEndTest, BoardPasswordMakesTheTimeOutApplyToLocalLogons)
{
    set_local_call();
    state.config.bbs_password = 1;
    state.config.input_timeout = 2;
    EXPECT_EQ(get_key(0), KEY_LOCAL);
    EXPECT_EQ(seen.timed_out, 1);
}

TEST_F(CallEndTest, PollModeReturnsAtOnce)
{
    EXPECT_EQ(get_key(1), KEY_LOCAL);
    EXPECT_EQ(seen.timed_out, 0);
    // The clock has not moved, so the call did not wait even briefly.
    EXPECT_EQ(host_now(), START_TIME);
}

TEST_F(CallEndTest, DueEventsAndNodeMessagesEndTheWait)
{
    state.session.event_time = static_cast<int32_t>(START_TIME + 30);
    EXPECT_EQ(get_key(0), KEY_LOCAL);
    EXPECT_EQ(seen.events, 1);
    seen.queue_answer = EVT_ROOM_MESSAGE;
    // The code from the queue comes back with the KEY_LOCAL bit added, so a caller must compare it
    // together with that bit.
    EXPECT_EQ(get_key(0), EVT_ROOM_MESSAGE | KEY_LOCAL);
    EXPECT_GE(seen.queue_polls, 1);
}

}  // namespace
