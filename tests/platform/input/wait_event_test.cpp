/*
 * Drives wait_event through what can wake it or end it: keys and mouse reports, timers, the screen
 * blanker, foreign descriptors, due work and the idle service. A pipe plays the keyboard, at_ms
 * schedules input at a moment of the injected clock, and end_after arms a timer whose 'e' ends
 * waits that would otherwise go on. The recorded sleeps in world_.timeouts are bounded in several
 * tests to show that the loop sleeps and does not spin.
 */
#include "tests/platform/input/input_fixture.h"

namespace {

// Clock second of each EVT_INIT, so both the number of starts and their times can be checked.
std::vector<int32_t> blanker_calls;
int blanker_window = -1;

// Stands in for the sysop console's blanker: opens its window into the
// blanker slot on EVT_INIT and closes it on any key it is given.
int fake_blanker(int event)
{
    if (event == EVT_INIT) {
        blanker_calls.push_back(int32_t(host_now()));
        blanker_window = win_open(30, 11, 51, 14, 3, 7, 21);
        // The table entry shows that the blanker is open; the return value cannot, as it is
        // EVT_NONE either way.
        console_windows[CONSOLE_SLOT_BLANKER] = int16_t(blanker_window);
    }
    return EVT_NONE;
}

// Returning EVT_NONE swallows the key, so wait_event goes on waiting. The blanker tests use it to
// let a key count as activity without ending the wait.
int consume_keys(int) { return EVT_NONE; }

int end_wait_result = 'e';
int end_wait() { return end_wait_result; }

class WaitEvent : public LoopTest {
protected:
    void SetUp() override
    {
        LoopTest::SetUp();
        blanker_calls.clear();
        blanker_window = -1;
        // The table is global and may still hold window ids from an earlier test; -1 marks a slot
        // without a window.
        for (int16_t& slot : console_windows) slot = -1;
        terminal_ = win_open(0, 0, 80, 24, 24, 0, 80);
        console_windows[0] = int16_t(terminal_);
        win_select(terminal_);
        ASSERT_EQ(pipe(keyboard_), 0);
        bios_keyboard_attach(keyboard_[0]);
    }
    void TearDown() override
    {
        // Detached before the close, so that the keyboard code is not left with a descriptor
        // number that may be reused.
        bios_keyboard_attach(-1);
        close(keyboard_[0]);
        // EndOfKeyboardInputDoesNotSpin closes the write end itself and leaves -1 here.
        if (keyboard_[1] >= 0) close(keyboard_[1]);
        LoopTest::TearDown();
    }
    void type(const char* bytes) { ASSERT_EQ(write(keyboard_[1], bytes, strlen(bytes)), ssize_t(strlen(bytes))); }
    // Ends the wait with 'e' after the given seconds.
    void end_after(int seconds) { ASSERT_EQ(win_set_timer(terminal_, 5, seconds, 1, end_wait), 0); }

    int terminal_ = -1;
    int keyboard_[2] = {-1, -1};
};

TEST_F(WaitEvent, KeyFromTheTerminalIsReturned)
{
    type("\033[A");
    // Extended keys are 256 plus the BIOS scan code: cursor up is 72, so 328.
    EXPECT_EQ(wait_event(), 328);
    type("k");
    EXPECT_EQ(wait_event(), 'k');
}

// An ESC may begin a sequence, so it is held until the time-out shows that nothing follows. The
// upper bound catches a time-out that is waited for twice.
TEST_F(WaitEvent, LoneEscAfterTheTimeOut)
{
    type("\033");
    EXPECT_EQ(wait_event(), 27);
    EXPECT_GE(elapsed_ms(), KEYDEC_ESC_TIMEOUT_MS);
    EXPECT_LT(elapsed_ms(), 2 * KEYDEC_ESC_TIMEOUT_MS);
}

TEST_F(WaitEvent, AltLetterWithinOneRead)
{
    type("\033x");
    EXPECT_EQ(wait_event(), 301);
    // Both bytes come in one read, so the ESC is settled at once without the time-out.
    EXPECT_EQ(elapsed_ms(), 0);
}

TEST_F(WaitEvent, EscSplitAcrossReadsWithinTheTimeOut)
{
    type("\033");
    at_ms(30, [this] { type("[B"); });
    EXPECT_EQ(wait_event(), 336);
    // The sequence is complete with its last byte, so the key is returned at 30 ms and not at the
    // end of the time-out.
    EXPECT_EQ(elapsed_ms(), 30);
}

TEST_F(WaitEvent, HandlerThatConsumesKeysKeepsWaiting)
{
    win_set_handler(consume_keys, terminal_);
    end_after(3);
    type("abc");
    EXPECT_EQ(wait_event(), 'e');
    // An empty buffer proves that the three keys were read and swallowed, not just left lying.
    EXPECT_EQ(bios_key_waiting(), 0);
}

TEST_F(WaitEvent, StuffedKeysComeFirst)
{
    ASSERT_EQ(bios_stuff_key(13), 1);
    EXPECT_EQ(wait_event(), 13);
}

TEST_F(WaitEvent, KeyBufferHoldsFifteen)
{
    for (int i = 0; i < BIOS_KEY_BUFFER; i++) EXPECT_EQ(bios_stuff_key(uint16_t('a' + i)), 1);
    // A full buffer refuses the new key with 0 and keeps the older ones.
    EXPECT_EQ(bios_stuff_key('z'), 0);
    bios_flush_keys();
    EXPECT_EQ(bios_key_waiting(), 0);
}

TEST_F(WaitEvent, OneKeyTakenFromTheMiddleLeavesTheOthersInOrder)
{
    // The buffer's start moved on, so the waiting keys run past its end.
    for (int i = 0; i < 10; i++) ASSERT_EQ(bios_stuff_key('.'), 1);
    for (int i = 0; i < 10; i++) ASSERT_EQ(bios_read_key(), '.');
    for (char c : std::string("abcQdefQ")) ASSERT_EQ(bios_stuff_key(uint16_t(c)), 1);
    // Only the first Q goes; the second keeps its place after f, and the typed g follows the
    // stuffed keys.
    EXPECT_EQ(bios_take_key('Q'), 1);
    EXPECT_EQ(bios_take_key('z'), 0);
    type("g");
    std::string left;
    while (bios_key_waiting()) left += char(bios_read_key());
    EXPECT_EQ(left, "abcdefQg");
}

TEST_F(WaitEvent, TypedAheadBeyondTheBufferIsKeptNotLost)
{
    std::string many(40, 'm');
    type(many.c_str());
    // Forty keys are more than the buffer holds, so the rest must wait elsewhere until there is
    // room.
    for (int i = 0; i < 40; i++) ASSERT_EQ(wait_event(), 'm') << i;
}

// A pipe without a writer is reported ready at every poll. The loop must let go of it, seen as
// descriptor -1, or no sleep would last.
TEST_F(WaitEvent, EndOfKeyboardInputDoesNotSpin)
{
    close(keyboard_[1]);
    keyboard_[1] = -1;
    end_after(2);
    EXPECT_EQ(wait_event(), 'e');
    EXPECT_EQ(bios_keyboard_fd(), -1);
    EXPECT_LE(world_.timeouts.size(), 25u);
}

TEST_F(WaitEvent, BlankerNeverStartsWithBlankTimeZero)
{
    world_.config.screen_blank = 0;
    use_blanker(fake_blanker);
    end_after(1000);
    EXPECT_EQ(wait_event(), 'e');
    EXPECT_TRUE(blanker_calls.empty());
}

TEST_F(WaitEvent, BlankerStartsAfterBlankTimeWithoutActivity)
{
    world_.config.screen_blank = 300;
    use_blanker(fake_blanker);
    int32_t start = now();
    end_after(1000);
    EXPECT_EQ(wait_event(), 'e');
    ASSERT_EQ(blanker_calls.size(), 1u);
    // "More than 300 seconds": the first whole second past it.
    EXPECT_EQ(blanker_calls[0] - start, 301);
}

TEST_F(WaitEvent, LocalKeyPutsTheBlankerOff)
{
    world_.config.screen_blank = 300;
    use_blanker(fake_blanker);
    win_set_handler(consume_keys, terminal_);
    int32_t start = now();
    at_ms(200 * 1000, [this] { type("a"); });
    end_after(1000);
    EXPECT_EQ(wait_event(), 'e');
    ASSERT_EQ(blanker_calls.size(), 1u);
    // The key at 200 s restarts the count: 200 + 301 = 501.
    EXPECT_EQ(blanker_calls[0] - start, 501);
}

TEST_F(WaitEvent, RightClickPutsTheBlankerOffButADragDoesNot)
{
    world_.config.screen_blank = 300;
    use_blanker(fake_blanker);
    win_set_handler(consume_keys, terminal_);
    int32_t start = now();
    // In SGR mouse reports button 0 is the left and 2 the right, and 32 is added for movement; a
    // final M is a press or move, m a release.
    at_ms(100 * 1000, [this] { type("\033[<0;5;5M\033[<32;9;7M\033[<0;9;7m"); });  // drag
    at_ms(200 * 1000, [this] { type("\033[<2;5;5M\033[<2;5;5m"); });               // right click
    end_after(1000);
    EXPECT_EQ(wait_event(), 'e');
    ASSERT_EQ(blanker_calls.size(), 1u);
    EXPECT_EQ(blanker_calls[0] - start, 501);
}

// The 'e' at 8 s restarts the idle count. If it did not, the blanker would start at 11 s, within
// the second wait, which lasts until 16 s.
TEST_F(WaitEvent, CallbackResultCountsAsActivityAcrossWaits)
{
    world_.config.screen_blank = 10;
    use_blanker(fake_blanker);
    end_after(8);
    EXPECT_EQ(wait_event(), 'e');
    end_after(8);
    EXPECT_EQ(wait_event(), 'e');
    EXPECT_TRUE(blanker_calls.empty());
}

TEST_F(WaitEvent, BlankerOpensOnlyOnceWhileOpen)
{
    world_.config.screen_blank = 5;
    use_blanker(fake_blanker);
    end_after(100);
    EXPECT_EQ(wait_event(), 'e');
    EXPECT_EQ(blanker_calls.size(), 1u);
}

// Closing the window is no activity, so the blank time is still exceeded and the blanker is called
// again well before 30 s.
TEST_F(WaitEvent, BlankerThatClosesWithoutAKeyIsOfferedAgain)
{
    world_.config.screen_blank = 5;
    use_blanker(fake_blanker);
    at_ms(20 * 1000, [] { win_close(blanker_window); });
    end_after(30);
    EXPECT_EQ(wait_event(), 'e');
    EXPECT_EQ(blanker_calls.size(), 2u);
}

// From 6 s on the blank time has passed for good. A sleep worked out from that past moment would
// be zero, and the loop would spin until 60 s.
TEST_F(WaitEvent, NoBlankerInstalledDoesNotSpin)
{
    world_.config.screen_blank = 5;
    end_after(60);
    EXPECT_EQ(wait_event(), 'e');
    EXPECT_LE(world_.timeouts.size(), 25u);
}

int blanker_offers = 0;
int blanker_that_cannot_open(int event)
{
    if (event == EVT_INIT) blanker_offers++;
    return EVT_NONE;
}

// After a failed start the loop must not retry on each pass; a key starts a new count, 20 + 6 =
// 26.
TEST_F(WaitEvent, BlankerThatCouldNotOpenIsOfferedAgainAfterTheNextKey)
{
    world_.config.screen_blank = 5;
    use_blanker(blanker_that_cannot_open);
    blanker_offers = 0;
    win_set_handler(consume_keys, terminal_);
    at_ms(20 * 1000, [this] { type("a"); });
    end_after(40);
    EXPECT_EQ(wait_event(), 'e');
    EXPECT_EQ(blanker_offers, 2);  // at 6 s, and at 26 s after the key
    EXPECT_LE(world_.timeouts.size(), 40u);
}

// ---- descriptors of other modules --------------------------------------------

int line_fd = -1;
// Only looks, with a poll time-out of 0. The registered descriptor merely ends the sleep; this
// callback has to turn the input into a result.
int watch_line()
{
    pollfd p{line_fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 ? 65516 : EVT_NONE;
}

TEST_F(WaitEvent, LineInputEndsTheSleep)
{
    int line[2];
    ASSERT_EQ(pipe(line), 0);
    line_fd = line[0];
    ASSERT_EQ(wait_add_fd(line[0], POLLIN), 0);
    // Interval 0 makes the callback run on the pass right after the wake-up, which gives the exact
    // 2500 ms below.
    ASSERT_EQ(win_set_timer(terminal_, 1, 0, 1, watch_line), 0);
    end_after(600);
    at_ms(2500, [&] { ASSERT_EQ(write(line[1], "x", 1), 1); });
    EXPECT_EQ(wait_event(), 65516);
    EXPECT_EQ(elapsed_ms(), 2500);
    wait_remove_fd(line[0]);
    close(line[0]);
    close(line[1]);
}

// The descriptor is closed while still registered. Poll reports such an entry at once each time,
// so keeping it would make every sleep end immediately.
TEST_F(WaitEvent, ClosedDescriptorIsDropped)
{
    int line[2];
    ASSERT_EQ(pipe(line), 0);
    ASSERT_EQ(wait_add_fd(line[0], POLLIN), 0);
    close(line[0]);
    close(line[1]);
    end_after(3);
    EXPECT_EQ(wait_event(), 'e');
    EXPECT_LE(world_.timeouts.size(), 25u);
}

TEST_F(WaitEvent, SourceTableHasABound)
{
    // The numbers need not be open descriptors, since no wait runs while they are registered.
    for (int i = 0; i < WAIT_MAX_SOURCES; i++) ASSERT_EQ(wait_add_fd(1000 + i, POLLIN), 0);
    EXPECT_EQ(wait_add_fd(2000, POLLIN), -1);
    for (int i = 0; i < WAIT_MAX_SOURCES; i++) wait_remove_fd(1000 + i);
    EXPECT_EQ(wait_add_fd(2000, POLLIN), 0);
    wait_remove_fd(2000);
}

std::vector<int64_t> work_runs;
// Work due every 250 ms, five times.
int64_t run_tones()
{
    int64_t now = host_monotonic_ms();
    if (!work_runs.empty() && now < work_runs.back() + 250) return work_runs.back() + 250;
    if (work_runs.size() >= 5) return -1;
    work_runs.push_back(now);
    return now + 250;
}

TEST_F(WaitEvent, MainThreadWorkRunsWhenDue)
{
    work_runs.clear();
    use_due_work(run_tones);
    world_.clock.monotonic = 0;
    end_after(10);
    EXPECT_EQ(wait_event(), 'e');
    EXPECT_EQ(work_runs, (std::vector<int64_t>{0, 250, 500, 750, 1000}));
}

// ---- idle service and multitasker ------------------------------------------

int idle_calls = 0;
void count_idle() { idle_calls++; }
int idle_answers() { return 1; }

TEST_F(WaitEvent, IdleServiceCalledOnEveryPassWhenPresent)
{
    WAITHOST host = WAITHOST_SYSTEM;
    host.idle_call = count_idle;
    use_wait_host(host);
    idle_calls = 0;
    detect_idle_service();
    EXPECT_EQ(idle_service_present(), 0);  // nothing answers on this host
    end_after(0);
    EXPECT_EQ(wait_event(), 'e');
    // idle_call is set, but the probe found no service, and the call depends on that finding.
    EXPECT_EQ(idle_calls, 0);
    host.idle_probe = idle_answers;
    use_wait_host(host);
    detect_idle_service();
    EXPECT_EQ(idle_service_present(), 1);
    // A timer of interval 0 ends the wait in its first pass, hence exactly one idle call.
    end_after(0);
    EXPECT_EQ(wait_event(), 'e');
    EXPECT_EQ(idle_calls, 1);
    // The host and the probe's finding outlive the test, so both are put back for the tests that
    // follow.
    use_wait_host(WAITHOST_SYSTEM);
    detect_idle_service();
}

}  // namespace
