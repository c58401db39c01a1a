// reset_session between two calls, under the node program's wiring.
#include <gtest/gtest.h>

#include <cstring>

#include "apps/vlnr/wiring.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/logon/session_reset.h"
#include "store/records/runstate.h"

namespace {

// Gives each test a fresh RUNSTATE, installed as the current one. Since out_state is a global that
// outlives the fixture, TearDown clears it, and it also drops the pointer to the state about to be
// destroyed.
class SessionReset : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_run_state(state);
        set_run_state(&state);
        wire_node_program();
    }
    void TearDown() override
    {
        out_state = OUTSTATE{};
        set_run_state(nullptr);
    }
    RUNSTATE state;
};

// Leaves the marks of a call in the session, with values that differ from those expected after a
// reset, so that a field reset_session misses shows up. The line speed (38400) and the connect
// rate (2400) differ on purpose: the test can then tell which one the next wait starts with.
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
    s.user.flags = USERF_PAUSE;
    s.user.screen_lines = 24;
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
    // With all bits set, a test can see both the bits that a reset clears and those it keeps.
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
    // Exactly two bits of mode2 are cleared; the other six must survive.
    EXPECT_EQ(s.mode2, 0xFF & ~(MODE2_ARQ | MODE2_DOWNLOADED));
    EXPECT_EQ(state.runopts.activity, 1);
    EXPECT_EQ(s.mode & (MODE_VOTED | MODE_POSTED | MODE_UPLOADED | MODE_PAGED_SYSOP | MODE_LOCAL), 0);
    EXPECT_EQ(s.logon_time, 0);
    EXPECT_EQ(s.user.alias[0], 0);
    // Nothing of the last caller's record is left for the next call.
    EXPECT_EQ(s.user.real_name[0], 0);
    EXPECT_EQ(s.user.flags, 0);
    EXPECT_EQ(s.user.screen_lines, 0);
    EXPECT_EQ(s.record_index, NO_USER_INDEX);
    // Taken from the configured baud_rate, not from the last caller's 2400.
    EXPECT_EQ(s.connect_rate, 38400u);
    EXPECT_EQ(s.rip_version[0], 0);
    EXPECT_EQ(s.connect_code, 50);
    for (uint8_t v : s.vars) EXPECT_EQ(v, 0);
    for (uint8_t f : s.user_flags) EXPECT_EQ(f, 0);
    // limit defaults while waiting
    EXPECT_EQ(s.time_limit, 20u);
    // The defaults are not uniform: the ratio goes to 0, while the daily and page limits go to -1.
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
    // These four bits outlive the call, so a reset may not simply zero the mode word.
    const uint16_t kept = MODE_SYSOP_NEXT | MODE_QUIT_AFTER_CALL | MODE_EVENT_DOWN | MODE_EVENT_DOWN_OFFHOOK;
    EXPECT_EQ(s.mode & kept, kept);
}

TEST_F(SessionReset, TypeAheadPagingAndOutputStateStartEmpty)
{
    busy_call(state);
    // Both type_ahead and out_state live outside RUNSTATE, so clearing the session alone would
    // leave them as the last caller did.
    strcpy(type_ahead, "Y,N");
    out_state.flags = OUTF_ABORTED | OUTF_NON_STOP | OUTF_MORE_PROMPT;
    out_state.page_lines = 20;
    out_state.wrap_col = 79;
    reset_session();
    EXPECT_EQ(type_ahead[0], 0);
    EXPECT_EQ(out_state.page_lines, 0);
    EXPECT_EQ(out_state.flags, 0);
    EXPECT_EQ(out_state.wrap_col, 0);
}

TEST_F(SessionReset, TheLimitsAreTheWaitingDefaultsWhateverLimitsCtlSays)
{
    // Only a call under way reads limits.ctl: waiting, the defaults stand.
    busy_call(state);
    // Nine calls against a limit of three would be over the limit. After the reset the limit is
    // -1, and logged_off, which busy_call set to 1, must be 0 and stay so.
    state.session.file_ratio = 7;
    state.session.calls_per_day = 3;
    state.session.user.calls_today = 9;  // over a limit that no longer applies
    reset_session();
    EXPECT_EQ(state.session.file_ratio, 0);
    EXPECT_EQ(state.session.calls_per_day, -1);
    EXPECT_EQ(state.session.logged_off, 0);
}
