/*
 * Checks when the daily statistics are written, when a new day resets them and what else a new day
 * sets off. The fixture maps drive C to a temporary directory, so the DOS paths given to the
 * program and the host paths read by the helpers name the same files. Tests start the manual clock
 * before any update, move it across midnight or set file times, then inspect the file, the
 * counters or the waiting screen.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/vlnr/wiring.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/screen/window.h"
#include "session/startup/console_panels.h"
#include "session/stats/sysstat_file.h"
#include "session/stats/wfc_status.h"
#include "store/records/runstate.h"
#include "store/records/session_file.h"

namespace {

// Local time of a day and hour in a fixed zone, so the tests do not
// depend on the host's zone.
time_t at(int mday, int hour, int min)
{
    // tm_year counts from 1900 and tm_mon from 0, so this is June 2026. mktime uses the zone that
    // SetUp puts in TZ.
    tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 5;
    t.tm_mday = mday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_isdst = -1;
    return mktime(&t);
}

class SysstatTest : public ::testing::Test {
protected:
    RUNSTATE rs{};
    RUNSTATE* old = nullptr;
    MANUALCLOCK clock{};
    std::string dir;

    void SetUp() override
    {
        // Must come before a test calls at(), and tzset makes the C library take up the changed
        // variable.
        setenv("TZ", "UTC", 1);
        tzset();
        init_run_state(rs);
        old = set_run_state(&rs);
        wire_node_program();
        char tmpl[] = "/tmp/vl_sysstat_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        set_drive_root('C', dir.c_str());
        set_text_field(rs.config.system_dir, "C:\\");
        rs.node_number = 1;
        reset_sysstat_state();
    }

    void TearDown() override
    {
        win_close_all();
        set_drive_root('C', nullptr);
        set_host_clock(nullptr);
        set_run_state(old);
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    void start_clock(time_t t) { install_manual_clock(&clock, t); }

    // Files written by a test carry the host's real time, while the program compares against the
    // manual clock; this moves them into the clock's time.
    void set_mtime(const std::string& name, time_t t)
    {
        utimbuf b{t, t};
        ASSERT_EQ(utime((dir + "/" + name).c_str(), &b), 0);
    }

    bool exists(const std::string& name)
    {
        struct stat st {};
        return stat((dir + "/" + name).c_str(), &st) == 0;
    }

    // A missing file reads as an empty string, so checks on size or content fail in the normal
    // way.
    std::string read(const std::string& name)
    {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Three counters that a new day sets to zero, and two values, stats_since and hour_minutes,
    // that must survive it.
    void fill_counters()
    {
        rs.sysstat.secs_today = 100;
        rs.sysstat.calls_today = 3;
        rs.sysstat.posts_today = 2;
        rs.sysstat.stats_since = 12345;
        rs.sysstat.hour_minutes[5] = 7;
    }
};

TEST_F(SysstatTest, AlwaysWritesOneHundredFiftyBytes)
{
    start_clock(at(10, 12, 0));
    fill_counters();
    update_sysstat(1);
    EXPECT_EQ(read("sysstat.dat").size(), 150u);
    EXPECT_EQ(sysstat_last_write(), int32_t(at(10, 12, 0)));
}

TEST_F(SysstatTest, SameDayWithoutAlwaysWritesNothing)
{
    start_clock(at(10, 12, 0));
    update_sysstat(1);
    // The clock advances in milliseconds, so this is one minute, and 12:01 is still the same day.
    advance_manual_clock(&clock, 60 * 1000);
    rs.sysstat.calls_today = 9;
    update_sysstat(0);
    SYSSTAT st{};
    ASSERT_EQ(read_sysstat_file("C:\\sysstat.dat", st), REC_OK);
    // The file holds the 0 of the first write and not the 9 set in memory since, so the second
    // call wrote nothing.
    EXPECT_EQ(st.calls_today, 0);
}

TEST_F(SysstatTest, MidnightRollsTodaysCountersOverAndDropsOldPrevcall)
{
    start_clock(at(10, 23, 59));
    fill_counters();
    update_sysstat(1);
    // The temporary stream is closed at the end of this statement, so no later write can disturb
    // the time set next.
    std::ofstream(dir + "/prevcall.dat") << "x";
    set_mtime("prevcall.dat", at(10, 23, 0));
    // From 23:59 this reaches 00:00 on the 11th, so the prevcall file of 23:00 belongs to the day
    // before.
    advance_manual_clock(&clock, 60 * 1000);
    update_sysstat(0);
    SYSSTAT st{};
    ASSERT_EQ(read_sysstat_file("C:\\sysstat.dat", st), REC_OK);
    EXPECT_EQ(st.secs_today, 0u);
    EXPECT_EQ(st.calls_today, 0);
    EXPECT_EQ(st.posts_today, 0u);
    EXPECT_EQ(st.stats_since, 12345);
    EXPECT_EQ(st.hour_minutes[5], 7u);
    EXPECT_FALSE(exists("prevcall.dat"));
}

// Row n (1-based) of the waiting-for-call window, "" when it is not open.
std::string wfc_row(int n)
{
    WINDOW* w = win_find(console_windows[CONSOLE_SLOT_WFC]);
    if (!w) return "";
    std::string out;
    // A cell takes two bytes with the character first, hence the factor 2. In a window 80 columns
    // wide, row 2 starts at cell 80, byte 160.
    for (int c = 0; c < w->buf_cols; c++) out += char(w->cells[((n - 1) * w->buf_cols + c) * 2]);
    return out;
}

TEST_F(SysstatTest, ANodeWaitingForACallDrawsItsScreenAgainOnANewDay)
{
    win_init_screen(0);
    init_console(1);
    rs.runopts.activity = ACT_WAITING;
    start_clock(at(10, 23, 59));
    update_sysstat(1);  // the first of the run: a new day as well
    // Closed by hand so that a later redraw shows up as the window being open again.
    win_close(console_windows[CONSOLE_SLOT_WFC]);
    fill_counters();
    update_sysstat(1);
    ASSERT_EQ(wfc_row(2), "");  // the same day: nothing drawn
    advance_manual_clock(&clock, 60 * 1000);
    update_sysstat(0);
    // calls_today was 3 before midnight, so the 0 shows that the counters roll over before the
    // screen is drawn.
    EXPECT_NE(wfc_row(2).find("Callers Today:0 "), std::string::npos) << wfc_row(2);
}

TEST_F(SysstatTest, ANodeWithACallerOnLeavesTheScreensAloneOnANewDay)
{
    win_init_screen(0);
    init_console(1);
    rs.runopts.activity = ACT_MENU;
    start_clock(at(10, 23, 59));
    fill_counters();
    update_sysstat(1);
    advance_manual_clock(&clock, 60 * 1000);
    update_sysstat(0);
    EXPECT_EQ(rs.sysstat.calls_today, 0);  // the new day all the same
    EXPECT_EQ(wfc_row(2), "");
}

TEST_F(SysstatTest, LastWriteTimeComesFromTheFileAtStart)
{
    start_clock(at(11, 9, 0));
    fill_counters();
    ASSERT_EQ(write_sysstat_file("C:\\sysstat.dat", rs.sysstat), REC_OK);
    set_mtime("sysstat.dat", at(10, 20, 0));
    // This is the first update since the reset, so the only trace of the last write is the file's
    // time, 20:00 on the 10th. Against 09:00 on the 11th that makes a new day.
    update_sysstat(0);
    EXPECT_EQ(rs.sysstat.calls_today, 0);
    EXPECT_EQ(rs.sysstat.stats_since, 12345);
}

// The last write at 15:10 lies in a later hour than the clock's 14:30. The check answers 1 and
// logs the message, but host_now stays as it was.
TEST_F(SysstatTest, ClockEarlierOnTheSameDayIsRepairedInTheComparisonOnly)
{
    start_clock(at(10, 14, 30));
    EXPECT_EQ(check_new_day(int32_t(at(10, 15, 10)), 1), 1);
    EXPECT_EQ(host_now(), at(10, 14, 30));
    EXPECT_NE(read("errorlog.asc").find("Velnor last run after current time."), std::string::npos);
}

// Five minutes back within the same hour is tolerated: the answer is 0 and no log file appears.
TEST_F(SysstatTest, SameHourEarlierMinuteIsNoNewDay)
{
    start_clock(at(10, 15, 5));
    EXPECT_EQ(check_new_day(int32_t(at(10, 15, 10)), 1), 0);
    EXPECT_FALSE(exists("errorlog.asc"));
}

TEST_F(SysstatTest, FutureDateCountsAsNewDay)
{
    start_clock(at(10, 15, 5));
    EXPECT_EQ(check_new_day(int32_t(at(12, 1, 0)), 0), 1);
}

// Node 3 writes to a file with its number as extension, while node 1 in the other tests uses
// sysstat.dat.
TEST_F(SysstatTest, NumberedNodesUseTheirOwnFile)
{
    start_clock(at(10, 12, 0));
    rs.node_number = 3;
    update_sysstat(1);
    EXPECT_TRUE(exists("sysstat.3"));
    EXPECT_FALSE(exists("sysstat.dat"));
}

}  // namespace
