// The sysop's panels at the console of the real node program during a real
// telnet call: the validation key acting on the caller's record, the chat
// availability choice on the status line, the key help, the logon SACS and
// the file viewer, each opened and closed with the keys the sysop presses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_node.h"
#include "tests/support/host_files.h"
#include "tests/support/real_wait.h"

namespace {

constexpr const char* GOODBYE = "The panels are closed";

class SysopPanelsPane : public ConsoleNodeTest {
protected:
    uint8_t level_on_file() { return first_user().actual_sl; }
};

TEST_F(SysopPanelsPane, ValidationChatChoiceKeyHelpSacsAndViewerDuringACall)
{
    lay_tree();
    add_user("Carl Caller", "secret", 20);
    ASSERT_TRUE(write_host_file(root + "/viewme.txt", "The first line to show\r\nand a second one\r\n"));
    unsigned port = start_console_node();
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();
    std::string transcript = root + "/caller.log";
    int caller = call_to_the_menu(port, transcript, "Carl Caller", "secret", GOODBYE);
    ASSERT_FALSE(HasFailure());

    // The validation section of the shipped newuser.ctl gives level 30.
    pane.press("C-F1");
    ASSERT_TRUE(poll_real_until([&] { return level_on_file() == 30; })) << int(level_on_file());

    // Chat forced on: the waiting-for-call screen shows it after the call.
    pane.press("F8");
    ASSERT_TRUE(pane.shows({"Use paging hours", "forced Off", "forced oN"})) << pane.text();
    pane.type("n");
    ASSERT_TRUE(pane.hides("Use paging hours")) << pane.text();

    // The key help, closed by ESC.
    pane.press("M-h");
    ASSERT_TRUE(pane.shows({"F10-Chat"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.hides("F10-Chat")) << pane.text();

    // The logon SACS is kept for the next look.
    pane.press("M-t");
    ASSERT_TRUE(pane.shows({"SACS:"})) << pane.text();
    pane.type("s50");
    pane.press("Enter");
    ASSERT_TRUE(pane.hides("SACS:")) << pane.text();
    pane.press("M-t");
    ASSERT_TRUE(pane.shows({"SACS:s50"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.hides("SACS:")) << pane.text();

    // The file viewer on a file the sysop names.
    pane.press("M-f");
    ASSERT_TRUE(pane.shows({"Filename:"})) << pane.text();
    pane.type("viewme.txt");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"The first line to show", "and a second one"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.hides("The first line to show")) << pane.text();

    // The caller was kept on through all of it, until the sysop hangs up.
    ASSERT_NO_FATAL_FAILURE(hang_up_with(GOODBYE, transcript, caller));
    EXPECT_TRUE(poll_real_until([&] {
        std::string shown = pane.text();
        size_t at = shown.find("Available:");
        return at != std::string::npos && shown.substr(at, shown.find('\n', at) - at).find("Yes") != std::string::npos;
    })) << pane.text();
}

// The viewer's Enter flashes the current line onto an ANSI caller's screen,
// on row 12, centred, the caller's cursor kept.
TEST_F(SysopPanelsPane, TheViewersLineFlashesOntoAnAnsiCallersScreen)
{
    lay_tree();
    add_user("Alice", "alpha", 20);
    ASSERT_TRUE(write_host_file(root + "/viewme.txt", "Back in five minutes\r\n"));
    unsigned port = start_console_node();
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();
    std::string transcript = root + "/alice.log";
    std::string at_menu = root + "/at_menu", flashed = root + "/flashed";
    int alice = start_caller("../nodes_e2e/node_caller.exp", port, transcript,
                             {"Alice", "alpha", "", R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))", "@mark:" + at_menu,
                              "\x1b\\[s\x1b\\[12;1H\x1b\\[K\x1b\\[30CBack in five minutes\x1b\\[u", "@wait:" + flashed,
                              "", "g\r", "Log off now", "y", "Thanks for calling"});
    ASSERT_GT(alice, 0);
    ASSERT_TRUE(file_appears(at_menu)) << read(transcript);
    pane.press("M-f");
    ASSERT_TRUE(pane.shows({"Filename:"})) << pane.text();
    pane.type("viewme.txt");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Back in five minutes"})) << pane.text();
    pane.press("Enter");
    ASSERT_TRUE(poll_real_until([&] { return read(transcript).find("[12;1H") != std::string::npos; }))
        << read(transcript);
    pane.press("Escape");
    ASSERT_TRUE(write_host_file(flashed, ""));
    EXPECT_EQ(wait_caller(alice), 0) << read(transcript);
}

}  // namespace
