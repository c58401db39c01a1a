// The user editor of the real node program at its console while the
// caller is on line: the sysop raises the caller's level and sets one of
// the caller's access flags, and the caller's own session acts on the new
// level at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/console_node.h"
#include "tests/support/host_files.h"
#include "tests/support/real_wait.h"

namespace {

class UserEditorPane : public ConsoleNodeTest {};

TEST_F(UserEditorPane, LevelAndFlagChangedWhileTheCallerIsOn)
{
    lay_tree();
    add_user("Carl Caller", "secret", 50);
    unsigned port = start_console_node();
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();
    std::string transcript = root + "/caller.log";
    int caller =
        start_caller("../console_pane/user_editor_caller.exp", port, transcript, {"Carl Caller", "secret", "S"});
    ASSERT_GT(caller, 0);
    ASSERT_TRUE(file_appears(transcript + ".menu")) << read(transcript);
    // The sysop menu is not offered at level 50.
    EXPECT_EQ(read(transcript).find("S,"), std::string::npos) << read(transcript);

    pane.press("F1");
    ASSERT_TRUE(pane.shows({"Alias         :Carl Caller", "Online SL     :50"})) << pane.text();
    // Down from the alias: real name, street, city, phone, online SL.
    for (int i = 0; i < 5; ++i) pane.press("Down");
    for (int i = 0; i < 3; ++i) pane.press("BSpace");
    pane.type("200");
    pane.press("Right");
    ASSERT_TRUE(pane.shows({"Online SL     :200"})) << pane.text();
    pane.press("Tab");
    for (int i = 0; i < 3; ++i) pane.press("BSpace");
    pane.type("200");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Actual SL     :200"})) << pane.text();
    // Access flag 1 in the flags view.
    pane.press("PgDn");
    ASSERT_TRUE(pane.shows({"General Access flags:"})) << pane.text();
    pane.press("Space");
    ASSERT_TRUE(pane.shows({"Flag #1"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.hides("General Access flags:")) << pane.text();

    // On file at once, while the caller is still on.
    ASSERT_TRUE(poll_real_until([&] {
        std::vector<USERREC> u = users();
        return u.size() == 1 && u[0].actual_sl == 200 && (u[0].access_flags[0] & 1);
    }));

    ASSERT_TRUE(write_host_file(transcript + ".go", ""));
    ASSERT_TRUE(file_appears(transcript + ".offered")) << read(transcript);
    EXPECT_EQ(wait_caller(caller), 0) << read(transcript);
    ASSERT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
    std::vector<USERREC> u = users();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_EQ(u[0].actual_sl, 200);
    EXPECT_TRUE(u[0].access_flags[0] & 1);
    pid_t node = node_pid();
    if (node > 0) kill(node, SIGTERM);
}

}  // namespace
