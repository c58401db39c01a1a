/*
 * Checks what a session reset between two calls clears, what it keeps and which other layers it
 * tells. The fixture points the global run state at its own member, busy_call() fills that with
 * the marks of a finished call, and the fields are compared after reset_session(). For the calls
 * to other layers, hook functions advance one shared counter, so their order can be checked as
 * well as their arguments.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/fileio/fileio_hooks.h"
#include "session/records/run_state_hooks.h"
#include "session/records/session_reset.h"
#include "session/runstate.h"

namespace {

// The page values start at -1 because the reset is expected to pass 0 and 0; a start of 0 could
// not show that the hook ran.
struct Calls {
    int type_ahead = 0;
    int page_lines = -1, page_more = -1;
    int output_cleared = 0;
    int order = 0;
    int limits_at = 0, output_at = 0;
} calls;

void seen_type_ahead()
{
    ++calls.type_ahead;
    ++calls.order;
}
void seen_limits() { calls.limits_at = ++calls.order; }
void seen_page(int lines, int more)
{
    calls.page_lines = lines;
    calls.page_more = more;
    ++calls.order;
}
void seen_output()
{
    ++calls.output_cleared;
    calls.output_at = ++calls.order;
}

class SessionReset : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_run_state(state);
        set_run_state(&state);
        install_run_state_file_hooks();
        // The record is shared by the whole file, so counts from an earlier test would add up
        // without this.
        calls = Calls{};
    }
    // The global pointers must be dropped here: state is a member of the fixture and is destroyed
    // right after the test.
    void TearDown() override
    {
        set_session_reset_hooks(nullptr);
        set_fileio_hooks(nullptr);
        set_run_state(nullptr);
    }
    RUNSTATE state;
};

// Gives the fields values that differ from their resting ones, so that both a missed clear and a
// wrong clear show up.
void busy_call(RUNSTATE& rs)
{
    SESSION& s = rs.session;
    rs.config.baud_rate = 38400;
    rs.runopts.activity = 108;
    s.connect_rate = 2400;
    s.logged_off = 1;
    s.connect_code = 3;
    s.logon_time = 12345;
    s.time_limit = 3600;
    strcpy(s.user.alias, "Caller");
    strcpy(s.user.real_name, "Real");
    s.record_index = 5;
    strcpy(s.menu_name, "MAIN");
    memset(s.vars, 9, sizeof s.vars);
    strcpy(s.var_user, "Someone");
    s.msg_area = 12;
    s.file_area = 4;
    s.msg_group = 2;
    s.file_group = 3;
    s.event_time = 999999;
    strcpy(s.logon_sacs, "s50");
    memset(s.user_flags, 0xFF, sizeof s.user_flags);
    memcpy(s.rip_version, "015400", 6);
    s.kb_ratio = 5;
    s.pub_posts = 3;
    s.pages = 1;
    // All bits are set, so a test can see which bits the reset removes and which it leaves.
    s.mode = 0xFFFF;
    s.mode2 = 0xFF;
}

}  // namespace

TEST_F(SessionReset, NextWaitStartsClean)
{
    busy_call(state);
    reset_session();
    const SESSION& s = state.session;
    EXPECT_EQ(s.mode & (MODE_CALLER_INPUT | MODE_CALLER_OUTPUT), 0);
    EXPECT_EQ(session_emulation(s), MODE_EMU_ASCII);
    EXPECT_EQ(s.logged_off, 0);
    // Only these two bits go; the other six must still be set.
    EXPECT_EQ(s.mode2, 0xFF & ~(MODE2_ARQ | MODE2_DOWNLOADED));
    EXPECT_EQ(state.runopts.activity, 1);
    EXPECT_EQ(s.mode & (MODE_VOTED | MODE_POSTED | MODE_UPLOADED | MODE_PAGED_SYSOP | MODE_LOCAL), 0);
    EXPECT_EQ(s.logon_time, 0);
    EXPECT_EQ(s.user.alias[0], 0);
    EXPECT_STREQ(s.user.real_name, "Real");  // only the first byte marks "no user"
    EXPECT_EQ(s.record_index, NO_USER_INDEX);
    // The rate returns to the configured 38400, not to the 2400 of the finished call and not to 0.
    EXPECT_EQ(s.connect_rate, 38400u);
    EXPECT_EQ(s.rip_version[0], 0);
    EXPECT_EQ(s.connect_code, 50);
    for (uint8_t v : s.vars) EXPECT_EQ(v, 0);
    for (uint8_t f : s.user_flags) EXPECT_EQ(f, 0);
    // limit defaults while waiting
    EXPECT_EQ(s.time_limit, 20u);
    EXPECT_EQ(s.kb_ratio, 0);
    EXPECT_EQ(s.kb_per_day, -1);
    EXPECT_EQ(s.page_limit, -1);
    EXPECT_EQ(s.pub_posts, 0);
    EXPECT_EQ(s.pages, 0);
}

TEST_F(SessionReset, CarriesOverWhatTheLogonSetsLater)
{
    busy_call(state);
    reset_session();
    const SESSION& s = state.session;
    EXPECT_STREQ(s.menu_name, "MAIN");
    EXPECT_STREQ(s.var_user, "Someone");
    EXPECT_EQ(s.msg_area, 12);
    EXPECT_EQ(s.file_area, 4);
    EXPECT_EQ(s.msg_group, 2);
    EXPECT_EQ(s.file_group, 3);
    EXPECT_EQ(s.event_time, 999999);
    EXPECT_STREQ(s.logon_sacs, "s50");
    // These bits concern what happens after the call, so clearing them with the caller's own flags
    // would lose a pending request.
    const uint16_t kept = MODE_SYSOP_NEXT | MODE_QUIT_AFTER_CALL | MODE_EVENT_DOWN | MODE_EVENT_DOWN_OFFHOOK;
    EXPECT_EQ(s.mode & kept, kept);
}

TEST_F(SessionReset, CallsTheOtherLayersInOrder)
{
    SESSIONRESETHOOKS h{seen_type_ahead, seen_limits, seen_page, seen_output};
    set_session_reset_hooks(&h);
    busy_call(state);
    reset_session();
    EXPECT_EQ(state.runopts.activity, 1);
    EXPECT_EQ(calls.type_ahead, 1);
    // Limits come second and output fourth. The type-ahead and page hooks each advance the same
    // counter, which fills the two places left.
    EXPECT_EQ(calls.limits_at, 2);
    EXPECT_EQ(calls.page_lines, 0);
    EXPECT_EQ(calls.page_more, 0);
    EXPECT_EQ(calls.output_at, 4);
    // the installed limits hook replaced the default one
    EXPECT_EQ(state.session.kb_ratio, 5);
}

TEST_F(SessionReset, FileLayerSeesTheRunState)
{
    // Both values are set after SetUp installed the hooks, so the hooks must read the run state at
    // the time of the call and not keep an earlier copy.
    state.node_number = 5;
    state.runopts.activity = 108;
    EXPECT_EQ(fileio_hooks().node_number(), 5);
    EXPECT_EQ(fileio_hooks().get_activity(), 108);
    fileio_hooks().request_redisplay();
    EXPECT_TRUE(state.runopts.flags & OPTF_REDRAW_INPUT);
}
