// The screen blanker: it hides the console after the idle time, a key opens
// it again, and with a board password only that password does.
#include "session/console/screen_blanker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "apps/vlnr/wiring.h"
#include "layouts/text_field.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/timers.h"
#include "platform/input/wait_event.h"
#include "platform/screen/window.h"
#include "store/records/runstate.h"
#include "tests/support/idle_clock.h"
#include "tests/support/wiring.h"

namespace {

// The test clock starts at this fixed second, so idle time is counted from a known instant and not
// from the host's time.
constexpr time_t START = 1790000000;

// Each test gets a fresh run state, a clock it moves by hand and one open window, panel, whose
// hidden flag tells whether the blanker covers the console.
class ScreenBlanker : public ::testing::Test {
protected:
    RUNSTATE state{};
    MANUALCLOCK clock{};
    int panel = -1;

    void SetUp() override
    {
        init_run_state(state);
        set_run_state(&state);
        wire_node_program();
        start_idle_clock(clock, START);
        win_init_screen(0);
        panel = win_open(2, 2, 40, 10, 8, 7, 38);
        win_select(panel);
    }

    // The run state is a member and dies with the fixture, so the pointer registered in SetUp is
    // withdrawn once the windows are closed.
    void TearDown() override
    {
        win_close_all();
        stop_idle_clock();
        set_run_state(nullptr);
        wire_node_program();
    }

    // The number counts from 1 and the array from 0: lock_with(2, ...) fills passwords[1]. A
    // number of 0 would write before the array.
    void lock_with(int number, const char* password)
    {
        state.config.bbs_password = uint8_t(number);
        set_text_field(state.config.passwords[number - 1], password);
    }

    static bool blanker_open() { return console_windows[CONSOLE_SLOT_BLANKER] >= 0; }

    // False also when the window no longer exists.
    bool panel_hidden()
    {
        WINDOW* w = win_find(panel);
        return w && (w->flags & WINF_HIDDEN);
    }

    // The cast keeps a character above 127 from becoming a negative key code.
    static void type(const std::string& keys)
    {
        for (char c : keys) win_dispatch_key(static_cast<unsigned char>(c));
    }
};

TEST_F(ScreenBlanker, IdleTimeOpensItAndAnyKeyClosesItAndGoesOn)
{
    state.config.screen_blank = 300;
    // A key that comes after the idle time: the loop has blanked by then.
    int seen = -1;
    // The handler answers only 'x' with itself, so an 'x' from wait_event shows that the key
    // reached the panel as well as the blanker.
    win_set_handler([](int key) { return key == 'x' ? 'x' : EVT_NONE; }, panel);
    // Until the blanker's slot is filled the timer does nothing; a key stuffed earlier would meet
    // an open console and prove nothing about closing the blanker.
    win_set_timer(panel, 1, 400, 1, [] {
        if (console_windows[CONSOLE_SLOT_BLANKER] < 0) return EVT_NONE;
        bios_stuff_key('x');
        return EVT_NONE;
    });
    seen = wait_event();
    EXPECT_EQ(seen, 'x');  // the key did its own job after closing the blanker
    EXPECT_FALSE(blanker_open());
    EXPECT_FALSE(panel_hidden());
}

TEST_F(ScreenBlanker, HidesEveryWindowWhileOpenAndWandersEveryTwoSeconds)
{
    handle_blanker_msg(EVT_INIT);
    ASSERT_TRUE(blanker_open());
    EXPECT_TRUE(panel_hidden());
    WINDOW* b = win_find(console_windows[CONSOLE_SLOT_BLANKER]);
    ASSERT_NE(b, nullptr);
    int16_t left = b->left, top = b->top;
    bool moved = false;
    // Up to 20 steps of 2000 ms, 40 seconds of test time; a step that leaves the window in place
    // does not fail the test.
    for (int i = 0; i < 20 && !moved; i++) {
        advance_manual_clock(&clock, 2000);
        run_window_timers(int32_t(host_now()));
        // Looked up again after the timers have run, since the earlier pointer need not outlive
        // them.
        b = win_find(console_windows[CONSOLE_SLOT_BLANKER]);
        moved = b && (b->left != left || b->top != top);
    }
    EXPECT_TRUE(moved);
}

TEST_F(ScreenBlanker, WithABoardPasswordOnlyThatPasswordOpensIt)
{
    lock_with(2, "OPEN SESAME");
    handle_blanker_msg(EVT_INIT);
    ASSERT_TRUE(blanker_open());
    type("OPEN");
    WINDOW* b = win_find(console_windows[CONSOLE_SLOT_BLANKER]);
    ASSERT_NE(b, nullptr);
    std::string row;
    // A cell is two bytes, the character first. In a window 40 columns wide, row 2 column 5 is at
    // (2 * 40 + 5) * 2 = 170.
    for (int c = 0; c < b->buf_cols; c++) row += char(b->cells[(2 * b->buf_cols + c) * 2]);
    EXPECT_EQ(row.find("OPEN"), std::string::npos) << "the password is never shown";
    EXPECT_NE(row.find("PW:****"), std::string::npos) << row;
    type("\r");
    EXPECT_TRUE(blanker_open()) << "a wrong password";
    type("open sesame\r");
    EXPECT_TRUE(blanker_open()) << "the comparison is exact";
    type("OPEN SESAM\r");
    EXPECT_TRUE(blanker_open());
    type("OPEN SESAME\r");
    EXPECT_FALSE(blanker_open());
    EXPECT_FALSE(panel_hidden());
}

TEST_F(ScreenBlanker, ThePasswordNumberPicksWhichOfTheFourLocks)
{
    // A password that the board has but has not chosen: number 3 selects passwords[2], so FIRST
    // must fail.
    set_text_field(state.config.passwords[0], "FIRST");
    lock_with(3, "THIRD");
    handle_blanker_msg(EVT_INIT);
    type("FIRST\r");
    EXPECT_TRUE(blanker_open());
    type("THIRD\r");
    EXPECT_FALSE(blanker_open());
}

}  // namespace
