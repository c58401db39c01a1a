// Two nodes of one board, each with its sysop at its console: both edit
// the configuration at the same time, each changing another field, and
// nothing either of them saved is lost. The
// node that did not edit the board's name greets its next caller with the
// name the other node saved.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/config.h"
#include "layouts/text_field.h"
#include "tests/support/console_node.h"
#include "tests/support/host_files.h"
#include "tests/support/real_wait.h"

namespace {

constexpr const char* NEW_NAME = "Harbour Lights";

class SharedEditsPane : public ConsoleNodeTest {
protected:
    ConsolePane second{"vlsecond"};
    std::string second_err;

    void TearDown() override
    {
        pid_t node = static_cast<pid_t>(std::atol(read(root + "/node2.pid").c_str()));
        second.close();
        if (node > 0) {
            EXPECT_TRUE(poll_real_until([&] { return kill(node, 0) != 0; }));
        }
        ConsoleNodeTest::TearDown();
    }

    bool start_second_node()
    {
        second_err = root + "/node2.err";
        second.open("cd '" + root + "' && echo \\$\\$ > node2.pid && exec env VLNR_ROOT='" + root +
                    "' VLNR_LINE='telnet 127.0.0.1:0' TERM=xterm '" VL_BINARY_DIR "/bin/vlnr' -N2 2>'" + second_err +
                    "'");
        return poll_real_until(
            [&] { return read(second_err).find("waiting for calls on telnet port ") != std::string::npos; });
    }

    CONFIG on_file()
    {
        CONFIG c{};
        std::string bytes = read(root + "/CONFIG.DAT");
        if (bytes.size() == sizeof c) std::memcpy(&c, bytes.data(), sizeof c);
        return c;
    }

    static std::string text_of(const char* field, size_t size)
    {
        char out[128];
        get_text_field(out, sizeof out, field, size);
        return out;
    }
};

TEST_F(SharedEditsPane, TwoSysopsSaveTheConfigurationAtOnceAndBothChangesStay)
{
    lay_tree();
    add_user("Carl Caller", "secret", 50);
    unsigned port = start_console_node("-N1");
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();
    ASSERT_TRUE(start_second_node()) << read(second_err) << second.text();
    CONFIG before = on_file();
    ASSERT_NE(before.screen_blank, 60);

    // Node 2's sysop opens the form first and leaves it open.
    second.type("C");
    ASSERT_TRUE(second.shows({"Sysop name", "Screen Blank time"})) << second.text();

    // Node 1's sysop sets the screen blank time and saves.
    pane.type("C");
    ASSERT_TRUE(pane.shows({"Sysop name", "Screen Blank time"})) << pane.text();
    for (int i = 0; i < 18; ++i) pane.press("Down");
    pane.press("Enter");
    pane.press("End");
    for (int i = 0; i < 6; ++i) pane.press("BSpace");
    pane.type("60");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Screen Blank time         :60\n"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.shows({"Save?"})) << pane.text();
    pane.type("y");
    ASSERT_TRUE(poll_real_until([&] { return on_file().screen_blank == 60; })) << pane.text();

    // Node 2's sysop, in the form opened before that save, names the board.
    second.press("PgDn");
    ASSERT_TRUE(second.shows({"Name of the board"})) << second.text();
    for (int i = 0; i < 7; ++i) second.press("Down");
    second.press("Enter");
    second.press("End");
    for (int i = 0; i < 55; ++i) second.press("BSpace");
    second.type(NEW_NAME);
    second.press("Enter");
    ASSERT_TRUE(second.shows({std::string("Name of the board         :") + NEW_NAME})) << second.text();
    second.press("Escape");
    ASSERT_TRUE(second.shows({"Save?"})) << second.text();
    second.type("y");
    ASSERT_TRUE(poll_real_until([&] {
        CONFIG c = on_file();
        return text_of(c.board_name, sizeof c.board_name) == NEW_NAME;
    })) << second.text();
    CONFIG both = on_file();
    EXPECT_EQ(both.screen_blank, 60);
    EXPECT_EQ(text_of(both.sysop_name, sizeof both.sysop_name), text_of(before.sysop_name, sizeof before.sysop_name));

    // Opened again, node 2's form shows what node 1 saved.
    ASSERT_TRUE(second.hides("Save?")) << second.text();
    second.type("C");
    ASSERT_TRUE(second.shows({"Screen Blank time         :60\n"})) << second.text();
    second.press("Escape");
    ASSERT_TRUE(second.shows({"Save?"})) << second.text();
    second.type("n");
    ASSERT_TRUE(second.hides("Screen Blank time")) << second.text();

    ASSERT_TRUE(pane.hides("Screen Blank time")) << pane.text();

    // Node 1 never edited the name, and greets its next caller with it.
    std::string transcript = root + "/caller.log";
    int caller = call_to_the_menu(port, transcript, "Carl Caller", "secret", "Goodbye from the sysop");
    EXPECT_NE(read(transcript).find(NEW_NAME), std::string::npos) << read(transcript);
    hang_up_with("Goodbye from the sysop", transcript, caller);
}

}  // namespace
