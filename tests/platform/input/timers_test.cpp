/*
 * Checks the timers a window carries: win_set_timer fills a slot, wintimer_due judges one slot
 * against a time, and wait_event runs the callbacks that are due. Time comes from the injected
 * clock, so the tests can demand exact seconds and exact sleeps. The callbacks share file-level
 * counters and results, which SetUp resets. A callback ends the wait only by returning something
 * other than EVT_NONE, so a test that calls wait_event first arms a slot that will do so.
 */
#include "tests/platform/input/input_fixture.h"

namespace {

int calls_a = 0;
int calls_b = 0;
int result_a = EVT_NONE;
int result_b = EVT_NONE;
// Clock second of the latest callback_a run; tests subtract their start second from it.
int32_t last_call_time = 0;

int callback_a()
{
    calls_a++;
    last_call_time = int32_t(host_now());
    return result_a;
}

int callback_b()
{
    calls_b++;
    return result_b;
}

class Timers : public LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        calls_a = calls_b = 0;
        result_a = result_b = EVT_NONE;
        last_call_time = 0;
        id_ = win_open(0, 0, 80, 25, 25, 0, 80);
        ASSERT_GE(id_, 0);
    }
    int id_ = -1;
};

// Slot numbers count from 1, so slot 3 is timers[2], and the table grows to reach it. The slots
// filled in below stay free because their callback is null; the interval of -1 alone would make
// them due.
TEST_F(Timers, SlotThreeCreatesThreeSlotsWithTwoFree)
{
    ASSERT_EQ(win_set_timer(id_, 3, 10, 1, callback_a), 0);
    WINDOW* w = win_find(id_);
    ASSERT_EQ(w->timer_count, 3);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(w->timers[i].callback, nullptr);
        EXPECT_EQ(w->timers[i].last_run, 0);
        EXPECT_EQ(w->timers[i].interval, -1);
    }
    EXPECT_EQ(w->timers[2].callback, callback_a);
    EXPECT_EQ(w->timers[2].interval, 10);
    EXPECT_EQ(w->timers[2].last_run, now());
}

// Slot -3 means the same timers[2] as slot 3 but never grows the table. With no such slot the call
// changes nothing and still returns 0.
TEST_F(Timers, NegativeSlotActsOnlyOnExistingSlots)
{
    EXPECT_EQ(win_set_timer(id_, -3, 10, 1, callback_a), 0);
    EXPECT_EQ(win_find(id_)->timer_count, 0);
    ASSERT_EQ(win_set_timer(id_, 3, 10, 1, callback_a), 0);
    EXPECT_EQ(win_set_timer(id_, -3, 20, 0, callback_b), 0);
    EXPECT_EQ(win_find(id_)->timers[2].callback, callback_b);
    EXPECT_EQ(win_find(id_)->timers[2].interval, 20);
}

TEST_F(Timers, MissingWindowGivesMinusOne)
{
    EXPECT_EQ(win_set_timer(id_ + 5, 1, 10, 1, callback_a), -1);
    EXPECT_EQ(win_set_timer(-1, 1, 10, 1, callback_a), -1);
}

// The fourth argument sets the start: 1 stamps last_run with now, -1 sets it to 0, and 0 leaves it
// alone. An interval of -1 keeps the stored one, here 30.
TEST_F(Timers, StartAndKeptInterval)
{
    world_.clock.monotonic = 5000;
    ASSERT_EQ(win_set_timer(id_, 1, 30, -1, callback_a), 0);
    WINTIMER& t = win_find(id_)->timers[0];
    EXPECT_EQ(t.last_run, 0);
    EXPECT_EQ(win_set_timer(id_, 1, -1, 1, callback_a), 0);
    EXPECT_EQ(win_find(id_)->timers[0].interval, 30);
    EXPECT_EQ(win_find(id_)->timers[0].last_run, now());
    win_find(id_)->timers[0].last_run = 1234;
    EXPECT_EQ(win_set_timer(id_, 1, 7, 0, callback_a), 0);
    EXPECT_EQ(win_find(id_)->timers[0].last_run, 1234);
    EXPECT_EQ(win_find(id_)->timers[0].interval, 7);
}

// With a null callback the other arguments are ignored: neither the interval 99 nor the start -1
// reaches the slot.
TEST_F(Timers, NullCallbackOnlyClearsTheCallback)
{
    ASSERT_EQ(win_set_timer(id_, 1, 30, 1, callback_a), 0);
    int32_t run = win_find(id_)->timers[0].last_run;
    ASSERT_EQ(win_set_timer(id_, 1, 99, -1, nullptr), 0);
    EXPECT_EQ(win_find(id_)->timers[0].callback, nullptr);
    EXPECT_EQ(win_find(id_)->timers[0].interval, 30);
    EXPECT_EQ(win_find(id_)->timers[0].last_run, run);
}

TEST_F(Timers, ClearTimersFreesTheTable)
{
    ASSERT_EQ(win_set_timer(id_, 4, 30, 1, callback_a), 0);
    win_clear_timers(id_);
    EXPECT_EQ(win_find(id_)->timer_count, 0);
    EXPECT_EQ(win_find(id_)->timers, nullptr);
}

TEST_F(Timers, DueRuleIsSignedThirtyTwoBit)
{
    WINTIMER t{callback_a, 0, -1};
    EXPECT_TRUE(wintimer_due(t, 0));
    t.interval = 0;
    EXPECT_TRUE(wintimer_due(t, 5));
    // Last run 100 plus interval 10 gives 110: one second earlier is not due, 110 itself is.
    t = WINTIMER{callback_a, 100, 10};
    EXPECT_FALSE(wintimer_due(t, 109));
    EXPECT_TRUE(wintimer_due(t, 110));
    t.callback = nullptr;
    EXPECT_FALSE(wintimer_due(t, 110));
    // A last run "after" now (clock set back) is never due for a positive interval.
    t = WINTIMER{callback_a, 2000, 10};
    // 1000 - 2000 is -1000, which is below 10 only as a signed number; unsigned it would be huge
    // and the slot would fire.
    EXPECT_FALSE(wintimer_due(t, 1000));
}

TEST_F(Timers, FiresOnTimeWithTheInjectedClock)
{
    int32_t start = now();
    result_a = 'x';
    ASSERT_EQ(win_set_timer(id_, 1, 5, 1, callback_a), 0);
    EXPECT_EQ(wait_event(), 'x');
    EXPECT_EQ(calls_a, 1);
    EXPECT_EQ(last_call_time - start, 5);
    // It slept towards the timer instead of looking again and again: short
    // looks only until it has seen where the wall second begins (at most
    // ten), then one sleep.
    EXPECT_LE(world_.timeouts.size(), 12u);
    world_.timeouts.clear();
    start = now();
    calls_a = 0;
    ASSERT_EQ(win_set_timer(id_, 1, 5, 1, callback_a), 0);
    EXPECT_EQ(wait_event(), 'x');
    EXPECT_EQ(last_call_time - start, 5);
    // The second's edge is known from the first wait, which also ended on one, so a single sleep
    // of 5 * 1000 ms is enough.
    EXPECT_EQ(world_.timeouts, (std::vector<int>{5000}));
}

TEST_F(Timers, SecondsAreCountedFromTheWallSecondEdge)
{
    world_.clock.monotonic = 700;  // 0.7 s into the second
    int32_t start = now();
    result_a = 'y';
    ASSERT_EQ(win_set_timer(id_, 1, 2, 1, callback_a), 0);
    EXPECT_EQ(wait_event(), 'y');
    EXPECT_EQ(last_call_time - start, 2);
    // The wait starts at 700 ms and so lasts only 1300 ms: an interval counts changes of the wall
    // second, not full seconds since arming.
    EXPECT_EQ(elapsed_ms(), 2000);  // at the edge of second start + 2
}

TEST_F(Timers, DueAtOnceRunsInTheFirstPass)
{
    result_a = 'n';
    // Start -1 leaves last_run at 0, so the 60 seconds are long past and no sleep is needed.
    ASSERT_EQ(win_set_timer(id_, 1, 60, -1, callback_a), 0);
    EXPECT_EQ(wait_event(), 'n');
    EXPECT_EQ(elapsed_ms(), 0);
}

TEST_F(Timers, NoneNeverEndsTheWait)
{
    ASSERT_EQ(win_set_timer(id_, 1, 1, 1, callback_a), 0);
    result_b = 'b';
    ASSERT_EQ(win_set_timer(id_, 2, 10, 1, callback_b), 0);
    int32_t start = now();
    EXPECT_EQ(wait_event(), 'b');
    EXPECT_EQ(now() - start, 10);
    // Both slots are due at second 10, and slot 1 runs before slot 2 ends the wait; in the other
    // order the count would be 9.
    EXPECT_EQ(calls_a, 10);
}

TEST_F(Timers, TopmostWindowFirstAndTheWalkStops)
{
    int below = id_;
    int above = win_open(10, 5, 40, 15, 10, 0, 30);
    ASSERT_GE(above, 0);
    result_a = 'k';
    ASSERT_EQ(win_set_timer(above, 1, 3, 1, callback_a), 0);
    ASSERT_EQ(win_set_timer(below, 1, 3, 1, callback_b), 0);
    EXPECT_EQ(wait_event(), 'k');
    EXPECT_EQ(calls_a, 1);
    // callback_b was due in the same second, but the result from the upper window ended the walk
    // before reaching it.
    EXPECT_EQ(calls_b, 0);
}

TEST_F(Timers, EveryPassSlotsDoNotSpin)
{
    // Interval 0 is due on every pass. It must not shorten the sleep to nothing, or the loop would
    // take all the processor time.
    ASSERT_EQ(win_set_timer(id_, 1, 0, 1, callback_a), 0);
    result_b = 'z';
    ASSERT_EQ(win_set_timer(id_, 2, 3, 1, callback_b), 0);
    world_.clock.monotonic = 300;  // learn the second's edge first
    EXPECT_EQ(wait_event(), 'z');
    int learning = calls_a;
    calls_a = 0;
    world_.timeouts.clear();
    ASSERT_EQ(win_set_timer(id_, 2, 3, 1, callback_b), 0);
    EXPECT_EQ(wait_event(), 'z');
    EXPECT_LE(learning, 12);
    EXPECT_EQ(calls_a, 2);  // the pass before the sleep and the one after
    EXPECT_EQ(world_.timeouts, (std::vector<int>{3000}));
}

int closing_window = -1;
int close_own_window()
{
    win_close(closing_window);
    return EVT_NONE;
}

// Slot 2 of the closed window is due in the same pass, so the walk must not go on through a table
// that went with its window. The timer of the lower window still ends the wait at 4 seconds.
TEST_F(Timers, CallbackMayCloseItsWindow)
{
    int top = win_open(10, 5, 40, 15, 10, 0, 30);
    closing_window = top;
    ASSERT_EQ(win_set_timer(top, 1, 2, 1, close_own_window), 0);
    ASSERT_EQ(win_set_timer(top, 2, 2, 1, callback_a), 0);
    result_b = 'q';
    ASSERT_EQ(win_set_timer(id_, 1, 4, 1, callback_b), 0);
    EXPECT_EQ(wait_event(), 'q');
    EXPECT_EQ(win_find(top), nullptr);
    EXPECT_EQ(calls_a, 0);
}

}  // namespace
