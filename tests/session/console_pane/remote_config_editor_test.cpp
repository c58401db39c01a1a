// A remote sysop in the configuration editor through a real telnet client:
// PgDn and PgUp as an xterm sends them (ESC [ 6 ~, ESC [ 5 ~) turn the
// pages, and a number typed into a field in one packet replaces the value
// that was there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "layouts/config.h"
#include "tests/session/e2e/board.h"
#include "tests/support/host_files.h"

namespace {

// Plays a remote sysop against a running node: a scripted telnet client logs on, opens the
// configuration editor from the Sysop menu, turns a page forth and back, changes one number, saves
// and logs off. The test then reads CONFIG.DAT to see that the number arrived.
constexpr const char* SCRIPT = "../nodes_e2e/node_caller.exp";
// Matches the prompt with its list of keys, such as "Main menu (A,B,?)", whatever stands before
// the parenthesis.
constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* SYSOP = R"(Sysop [^(]*\(([A-Z?],)+[A-Z?]\))";

class RemoteConfigEditor : public BoardTest {
protected:
    CONFIG on_file()
    {
        CONFIG c{};
        std::string bytes = read(root + "/CONFIG.DAT");
        if (bytes.size() == sizeof c) std::memcpy(&c, bytes.data(), sizeof c);
        return c;
    }
};

TEST_F(RemoteConfigEditor, PagesTurnWithVtKeysAndATypedNumberReplacesTheOldOne)
{
    lay_tree();
    add_user("Alice", "alpha", 255);
    CONFIG c = on_file();
    // With 90 there beforehand, digits added to the old value would give 9060 or 6090 instead of
    // 60.
    c.screen_blank = 90;
    ASSERT_TRUE(write_host_file(root + "/CONFIG.DAT", std::string(reinterpret_cast<const char*>(&c), sizeof c)));
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    std::string downs;
    // Eighteen cursor-down sequences lead from the first field to the Screen Blank time.
    for (int i = 0; i < 18; ++i) downs += "\033[B";
    std::string transcript = root + "/alice.log";
    int r = run_caller(SCRIPT, node.port, transcript,
                       {"Alice",
                        "alpha",
                        "",
                        TOP,
                        "s\r",
                        SYSOP,
                        "c\r",
                        "Screen Blank time",
                        "\033[6~",
                        "System open or closed",
                        "\033[5~",
                        "Sysop name",
                        downs + "60\r",
                        "",
                        "\033",
                        R"(Save\?)",
                        "y",
                        SYSOP,
                        "q\r",
                        TOP,
                        "g\r",
                        "Log off now",
                        "y",
                        "Thanks for calling"});
    EXPECT_EQ(r, 0) << read(transcript);
    // Read while the node still runs, so the 60 comes from the save and not from the shutdown.
    EXPECT_EQ(on_file().screen_blank, 60);
    stop_node(node);
}

}  // namespace
