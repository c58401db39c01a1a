// The waiting-for-call window on a headless screen: what the cell buffer
// holds, the menu bar, and the loop's answers to keys and timers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "apps/vlnr/wiring.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/bios_keys.h"
#include "platform/input/wait_event.h"
#include "platform/modem/modem.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/script_line.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "session/startup/console_panels.h"
#include "session/stats/wfc_status.h"
#include "session/waiting/wait_for_call.h"
#include "store/records/runstate.h"
#include "tests/support/idle_clock.h"

namespace {

class WfcTest : public ::testing::Test {
protected:
    RUNSTATE rs{};
    RUNSTATE* old = nullptr;
    MANUALCLOCK clock{};
    LINE line{};
    std::string dir;

    void SetUp() override
    {
        init_run_state(rs);
        old = set_run_state(&rs);
        wire_node_program();
        start_idle_clock(clock, 1800000000);
        char tmpl[] = "/tmp/vl_wfc_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        set_drive_root('C', dir.c_str());
        set_text_field(rs.config.system_dir, "C:\\");
        rs.config.baud_rate = 38400;
        rs.session.connect_rate = 38400;
        rs.node_number = 2;
        rs.runopts.flags = OPTF_NO_MAILER;
        rs.sysstat.calls_today = 17;
        rs.sysstat.newusers_today = 4;
        // The menu bar's item belongs to the screen and outlives a test (an
        // earlier one may have moved it): back on item 0, as every new wait
        // puts it.
        rs.runopts.activity = ACT_WAITING;
        handle_wfc_key(EVT_INIT);
        rs.runopts.activity = 0;
        win_init_screen(0);
        init_console(1);
        ASSERT_EQ(install_fossil_service(4096, 4096), 0);
        line = create_script_line();
        set_script_signals(&line, LINE_CTS | LINE_DSR);
        ASSERT_EQ(attach_fossil_line(0, line), 0);
        ASSERT_EQ(fossil_init(0), 0);
        reset_modem_state();
        // The menu bar keeps its item from one drawing of the window to the
        // next; each wait starts it on item 0, and so does each test.
        int16_t activity = rs.runopts.activity;
        rs.runopts.activity = 1;
        handle_wfc_key(EVT_INIT);
        rs.runopts.activity = activity;
    }

    void TearDown() override
    {
        remove_fossil_service();
        win_close_all();
        stop_idle_clock();
        set_drive_root('C', nullptr);
        set_run_state(old);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    // Row (1-based) of the waiting-for-call window as text.
    std::string row(int n)
    {
        WINDOW* w = win_find(console_windows[CONSOLE_SLOT_WFC]);
        if (!w) return "";
        std::string out;
        for (int c = 0; c < w->buf_cols; c++) out += char(w->cells[((n - 1) * w->buf_cols + c) * 2]);
        return out;
    }

    uint8_t attr_at(int column, int n)
    {
        WINDOW* w = win_find(console_windows[CONSOLE_SLOT_WFC]);
        return w->cells[((n - 1) * w->buf_cols + column - 1) * 2 + 1];
    }
};

TEST_F(WfcTest, ScreenShowsNodePortAndTodaysCounters)
{
    rs.runopts.activity = 1;
    draw_wfc_screen(1);
    EXPECT_NE(row(1).find("Node:2 COM1:38400"), std::string::npos) << row(1);
    EXPECT_NE(row(2).find("Callers Today:17"), std::string::npos) << row(2);
    EXPECT_NE(row(3).find("New Users    :4"), std::string::npos) << row(3);
    EXPECT_NE(row(20).find("Answer"), std::string::npos);
    EXPECT_EQ(attr_at(3, 20), 0x70) << "item 0 carries the bar";
    EXPECT_EQ(attr_at(26, 20), 0x0F) << "the key letter of re-Init";
}

TEST_F(WfcTest, StatusLineIsPaddedToItsWidth)
{
    draw_wfc_screen(1);
    write_wfc_status("Answering line, 'H' to abort.");
    std::string r = row(18);
    EXPECT_EQ(r.substr(14, 29), "Answering line, 'H' to abort.");
    EXPECT_EQ(r.substr(43, 16), std::string(16, ' '));
}

TEST_F(WfcTest, ArrowsMoveTheBarAndEnterGivesTheItemsKey)
{
    rs.runopts.activity = 1;
    draw_wfc_screen(1);
    handle_wfc_key(EVT_INIT);
    EXPECT_EQ(handle_wfc_key(BIOS_KEY_DOWN), EVT_NONE);
    EXPECT_EQ(handle_wfc_key(BIOS_KEY_RIGHT), EVT_NONE);
    EXPECT_EQ(wfc_selected_item(), 6);
    EXPECT_EQ(handle_wfc_key('\r'), 'L');
    EXPECT_EQ(handle_wfc_key(BIOS_KEY_UP), EVT_NONE);
    EXPECT_EQ(handle_wfc_key(BIOS_KEY_UP), EVT_NONE);
    EXPECT_EQ(wfc_selected_item(), 9);
    EXPECT_EQ(handle_wfc_key(BIOS_KEY_RIGHT), EVT_NONE);
    EXPECT_EQ(handle_wfc_key(BIOS_KEY_RIGHT), EVT_NONE);
    EXPECT_EQ(wfc_selected_item(), 4);
    EXPECT_EQ(handle_wfc_key('q'), 'q');
}

TEST_F(WfcTest, QuitKeyEndsTheWait)
{
    bios_stuff_key('Q');
    bios_stuff_key('y');
    EXPECT_EQ(wait_for_call(), WAIT_END_PROGRAM);
}

TEST_F(WfcTest, LogonThenFastGivesTheFastResultLogonThenNoKeepsWaiting)
{
    bios_stuff_key('L');
    bios_stuff_key('F');
    EXPECT_EQ(wait_for_call(), WAIT_FAST_LOCAL);
    EXPECT_TRUE(rs.session.mode & MODE_LOCAL);
    bios_stuff_key('L');
    bios_stuff_key('N');
    bios_stuff_key('L');
    bios_stuff_key('Y');
    EXPECT_EQ(wait_for_call(), WAIT_CALL_READY);
}

TEST_F(WfcTest, ArrowKeysAndEnterAtTheWaitingWindowPickAnItem)
{
    // The bar moves from Answer to local logon, Enter gives that item's key
    // and F logs on at once. Q and Y end a wait whose window would not take
    // the keys.
    for (uint16_t key : {BIOS_KEY_DOWN, BIOS_KEY_RIGHT, BIOS_KEY_ENTER, uint16_t('F'), uint16_t('Q'), uint16_t('y')})
        bios_stuff_key(key);
    EXPECT_EQ(wait_for_call(), WAIT_FAST_LOCAL);
    EXPECT_EQ(wfc_selected_item(), 6);
    bios_flush_keys();
}

TEST_F(WfcTest, QuitAfterThisCallEndsTheWaitAtTheNextTick)
{
    rs.session.mode |= MODE_QUIT_AFTER_CALL;
    EXPECT_EQ(wait_for_call(), WAIT_END_PROGRAM);
}

TEST_F(WfcTest, DuringAnEventDownOnlyQuitIsTaken)
{
    rs.session.mode |= MODE_EVENT_DOWN;
    bios_stuff_key('L');
    bios_stuff_key('Q');
    bios_stuff_key('y');
    EXPECT_EQ(wait_for_call(), WAIT_END_PROGRAM);
}

TEST_F(WfcTest, LocalLogonOptionGreetsAtOnce)
{
    rs.runopts.flags |= OPTF_LOCAL_LOGON;
    EXPECT_EQ(wait_for_call(), WAIT_CALL_READY);
    EXPECT_TRUE(rs.session.mode & MODE_LOCAL);
}

}  // namespace
