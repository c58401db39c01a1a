/*
 * Compares the text that draw_status_line leaves in the terminal window's footer with what the
 * session fields call for. SetUp logs on a caller with 1800 seconds left, shown as 30, and a test
 * changes a few fields before it draws. The fields must be set first, since the footer is only
 * looked at after the draw.
 */
#include "session/stats/status_line.h"
#include "tests/session/paths/terminal_call_fixture.h"

#include <cstring>

namespace {

class StatusLine : public TerminalCall {
protected:
    void SetUp() override
    {
        TerminalCall::SetUp();
        strcpy(state.session.user.alias, "Caller Name");
        state.session.logon_time = static_cast<int32_t>(START_TIME);
        state.session.time_limit = 1800;
        // The code is an index into connect_strings, so the text goes into row 1.
        state.session.connect_code = 1;
        strcpy(state.config.connect_strings[1], "CONNECT 14400");
        state.session.connect_rate = 14400;
    }
    // A null footer reads as an empty string, which lets a test compare it directly.
    std::string footer() { return term()->footer ? term()->footer : ""; }
};

}  // namespace

TEST_F(StatusLine, CallerTimeConnectionAndTerminal)
{
    draw_status_line();
    EXPECT_EQ(footer(), "Caller Name 30 CONNECT 14400 Ans");
    EXPECT_EQ(term()->footer_attr, state.config.colors[COLOR_STATUS_LINE]);
}

TEST_F(StatusLine, RateWhenNoConnectRowAndFlags)
{
    // No connect text is set for code 50, so the footer falls back to the bare rate, 14400.
    state.session.connect_code = 50;
    state.session.mode |= MODE_PAGED_SYSOP | MODE_SYSOP_NEXT | MODE_QUIT_AFTER_CALL;
    state.session.user.flags = USERF_ALERT;
    set_session_emulation(state.session, TERM_AVATAR);
    draw_status_line();
    EXPECT_EQ(footer(), "Caller Name 30 14400 Avt PAGE ALERT! NQ");
}

TEST_F(StatusLine, LocalRipAndAvailable)
{
    state.sysstat.chat_avail = CHAT_FORCED_ON;  // the sysop has switched chat on
    state.session.mode |= MODE_LOCAL;
    // Six digits without a terminator; the footer splits them in pairs as 01.54.00 and shows RIP
    // where the terminal name would stand.
    memcpy(state.session.rip_version, "015400", 6);
    draw_status_line();
    EXPECT_EQ(footer(), "Caller Name 30 Local RIP 01.54.00 Avail");
}

TEST_F(StatusLine, OnlyWhileACallerIsLoggedOn)
{
    // The caller's data from SetUp is still in place, so the activity value alone keeps the footer
    // empty.
    state.runopts.activity = 7;
    draw_status_line();
    EXPECT_EQ(footer(), "");
}

TEST_F(StatusLine, StaysBelow78)
{
    memset(state.session.user.alias, 'A', 35);
    state.session.user.alias[35] = 0;
    strcpy(state.config.connect_strings[1], "CONNECT 14400/ARQ/V42BIS/LAPM/COMPRESSION/X");
    state.session.user.flags = USERF_ALERT;
    draw_status_line();
    EXPECT_LT(footer().size(), 78u);
    // The 35-letter alias is cut to 28, and with " 30 " that makes the 32 characters compared.
    EXPECT_EQ(footer().substr(0, 32), std::string(28, 'A') + " 30 ");
}
