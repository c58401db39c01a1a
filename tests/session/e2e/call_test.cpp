// The first whole call: a board laid from the shipped defaults, the real
// node answering a real telnet client, the records it leaves behind and the
// screens the caller saw.

#include <cstring>
#include <string>
#include <vector>

#include "layouts/prevcall.h"
#include "layouts/sysstat.h"
#include "tests/session/e2e/board.h"

namespace {

class CallTest : public BoardTest {};

TEST_F(CallTest, ReturningCallerMovesThroughTheMenusAndLogsOff)
{
    lay_tree();
    add_user("Rita Returning", "secret", 20);
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    std::string transcript = root + "/call.log";
    int step = run_caller("returning_caller.exp", node.port, transcript, {"Rita Returning", "secret"});
    EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
    // The logoff hung up: the node waits for the next call, and answers it.
    EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    std::string again = root + "/again.log";
    int second = run_caller("returning_caller.exp", node.port, again, {"Rita Returning", "secret"});
    EXPECT_EQ(second, 0) << "the second call stopped at step " << second << ":\n" << read(again);
    EXPECT_TRUE(wait_logged_off(2)) << read(sysfiles + "/log.asc");
    EXPECT_TRUE(wait_waiting(node, 3)) << read(node.err_path);
    stop_node(node);
    std::string seen = read(transcript);
    ASSERT_EQ(step, 0) << "the caller stopped at step " << step << ":\n"
                       << seen.substr(seen.size() > 3000 ? seen.size() - 3000 : 0) << "\n"
                       << read(sysfiles + "/log.asc") << read(sysfiles + "/errorlog.asc");

    // The user record counts the call; the index still names it.
    std::vector<USERREC> u = users();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_STREQ(u[0].alias, "Rita Returning");
    EXPECT_EQ(u[0].calls, 2u);
    EXPECT_EQ(u[0].password[0], 0) << "no clear-text password";
    EXPECT_EQ(read(sysfiles + "/userrec.idx").size(), sizeof(USERIDX));

    std::string prev = read(sysfiles + "/prevcall.dat");
    ASSERT_GE(prev.size(), sizeof(PREVCALL));
    EXPECT_NE(prev.find("Rita Returning"), std::string::npos);
    std::string stat = read(sysfiles + "/sysstat.dat");
    ASSERT_EQ(stat.size(), sizeof(SYSSTAT));
    SYSSTAT st;
    std::memcpy(&st, stat.data(), sizeof st);
    EXPECT_EQ(st.calls_today, 2);

    std::string log = read(sysfiles + "/log.asc");
    EXPECT_NE(log.find("Rita Returning"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos);

    // The screens as a terminal shows them: the main menu after logon (the
    // guarded sysop command not offered), the refusal, the goodbye screen.
    size_t logon = seen.find("Password: ");
    ASSERT_NE(logon, std::string::npos);
    size_t top = seen.find("\x1b[2J", logon);
    ASSERT_NE(top, std::string::npos);
    size_t messages = seen.find("\x1b[2J", top + 1);
    ASSERT_NE(messages, std::string::npos);
    std::vector<std::string> rows = screen_rows(seen.substr(top, messages - top));
    EXPECT_TRUE(has_row(rows, "Main menu")) << seen;
    EXPECT_TRUE(has_row(rows, "M  Message areas        F  File areas"));
    EXPECT_TRUE(has_row(rows, "Main menu (?,B,C,F,G,I,M,N,T,U,V,W,X): m"));
    size_t after = seen.find("\x1b[2J", messages + 1);
    rows = screen_rows(seen.substr(messages, after - messages));
    EXPECT_TRUE(has_row(rows, "Message areas"));
    EXPECT_TRUE(has_row(rows, "Messages (R,P,E,A,N,?,Q or an area number): q"));
    size_t refused = seen.find("That is not a command here.");
    ASSERT_NE(refused, std::string::npos);
    size_t back = seen.rfind("\x1b[2J", refused);
    rows = screen_rows(seen.substr(back, refused + 40 - back));
    EXPECT_TRUE(has_row(rows, "Main menu (?,B,C,F,G,I,M,N,T,U,V,W,X): s"));
    EXPECT_TRUE(has_row(rows, "That is not a command here."));
    size_t bye = seen.rfind("\x1b[0m\x1b[2J");
    ASSERT_NE(bye, std::string::npos);
    rows = screen_rows(seen.substr(bye));
    EXPECT_TRUE(has_row(rows, "Thanks for calling"));
}

// Registration through the NEW USER menu, then the same caller again by
// name and password.
TEST_F(CallTest, NewCallerRegistersThenLogsOnAgain)
{
    lay_tree();
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    std::string first = root + "/register.log";
    int step = run_caller("new_caller.exp", node.port, first, {"Newton Caller", "pass123"});
    ASSERT_EQ(step, 0) << "registration stopped at step " << step << ":\n" << read(first);
    ASSERT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
    ASSERT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    // The node is started afresh for the second call.
    stop_node(node);
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    std::string second = root + "/again.log";
    step = run_caller("returning_caller.exp", node.port, second, {"Newton Caller", "pass123"});
    EXPECT_EQ(step, 0) << "the second call stopped at step " << step << ":\n" << read(second);
    EXPECT_TRUE(wait_logged_off(2));
    EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);  // its standard error starts empty
    stop_node(node);

    std::vector<USERREC> u = users();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_STREQ(u[0].alias, "Newton Caller");
    EXPECT_EQ(u[0].online_sl, 20) << "newuser.ctl";
    EXPECT_EQ(u[0].calls, 2u);
    EXPECT_EQ(u[0].password[0], 0);
    EXPECT_EQ(read(sysfiles + "/userrec.idx").size(), sizeof(USERIDX));
    EXPECT_EQ(read(sysfiles + "/prevcall.dat").size(), 2 * sizeof(PREVCALL));
    EXPECT_EQ(read(sysfiles + "/log.asc").find("pass123"), std::string::npos);
}

// A caller who hangs up at the pause after "Your account has been created"
// has the account: what the caller was told is done stays done.
TEST_F(CallTest, ARegistrationDroppedAtItsLastPauseIsKept)
{
    lay_tree();
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    std::string transcript = root + "/register.log";
    int step = run_caller("new_caller_hangs_up.exp", node.port, transcript, {"Newton Dropper", "pass123"});
    ASSERT_EQ(step, 0) << "registration stopped at step " << step << ":\n" << read(transcript);
    ASSERT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    stop_node(node);
    std::vector<USERREC> u = users();
    ASSERT_EQ(u.size(), 1u) << read(sysfiles + "/log.asc");
    EXPECT_STREQ(u[0].alias, "Newton Dropper");
    EXPECT_EQ(u[0].online_sl, 20);
    EXPECT_EQ(read(sysfiles + "/userrec.idx").size(), sizeof(USERIDX));
}

}  // namespace
