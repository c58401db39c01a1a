// The sysop's broadcast into the teleconference rooms at the console of a
// real node of a multi-node board: the node's telnet caller sits in a room,
// the sysop presses the chat key, types a line, and the caller's screen
// shows it under the sysop's name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_node.h"
#include "tests/support/real_wait.h"

namespace {

constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* CHAT = R"(Teleconference [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* SAID = "The sysop says hello to the room";

using SysopBroadcastPane = ConsoleNodeTest;

TEST_F(SysopBroadcastPane, TheChatKeyInARoomSendsTheSysopsLineToTheRoom)
{
    lay_tree();
    add_user("Alice", "alpha", 255);
    unsigned port = start_console_node("-N1");
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();
    std::string transcript = root + "/alice.log";
    std::string in_room = root + "/in_room";
    int alice = start_caller("../nodes_e2e/node_caller.exp", port, transcript,
                             {"Alice", "alpha", "", TOP, "t\r", CHAT, "c\rLounge\r", R"(\?)", "n",
                              R"(People here:Alice\(1\))", "@mark:" + in_room,
                              // Under the sysop's name and this node, in the room's colours.
                              std::string(R"(Sysop\(1\):[^\n]*)") + SAID, "/leave\r", CHAT, "q\r", TOP, "g\r",
                              "Log off now", "y", "Thanks for calling"});
    ASSERT_GT(alice, 0);
    ASSERT_TRUE(file_appears(in_room)) << read(transcript);

    pane.press("F10");
    pane.type(SAID);
    ASSERT_TRUE(pane.shows({SAID})) << pane.text();
    pane.press("Enter");
    EXPECT_EQ(wait_caller(alice), 0) << read(transcript);
    pane.press("Escape");
}

}  // namespace
