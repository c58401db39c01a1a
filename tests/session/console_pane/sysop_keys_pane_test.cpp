// The sysop's keys at the console of the real node program during a real
// telnet call: time given and taken back, the capture of the call opened
// with its name asked for, the hang-up with a text; and the console lock
// at the waiting-for-call screen that only the board password opens.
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

constexpr const char* GOODBYE = "Goodbye from the sysop";

class SysopKeysPane : public ConsoleNodeTest {
protected:
    void change_config(void (*change)(CONFIG&))
    {
        std::string bytes = read(root + "/CONFIG.DAT");
        ASSERT_EQ(bytes.size(), sizeof(CONFIG));
        CONFIG c;
        std::memcpy(&c, bytes.data(), sizeof c);
        change(c);
        ASSERT_TRUE(write_host_file(root + "/CONFIG.DAT", std::string(reinterpret_cast<const char*>(&c), sizeof c)));
    }

    uint32_t time_today() { return first_user().time_today; }
};

TEST_F(SysopKeysPane, TimeCaptureAndHangUpDuringACall)
{
    lay_tree();
    add_user("Carl Caller", "secret", 50);
    unsigned port = start_console_node();
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();
    std::string transcript = root + "/caller.log";
    int caller = call_to_the_menu(port, transcript, "Carl Caller", "secret", GOODBYE);
    ASSERT_FALSE(HasFailure());

    // Five minutes less, then five more: the record on file follows.
    uint32_t before = time_today();
    pane.press("S-F3");
    ASSERT_TRUE(poll_real_until([&] { return time_today() >= before + 300; })) << time_today();
    pane.press("F3");
    ASSERT_TRUE(poll_real_until([&] { return time_today() < before + 300; })) << time_today();

    // The capture: the name asked for at the top of the screen.
    pane.press("M-o");
    ASSERT_TRUE(pane.shows({"FN:"})) << pane.text();
    for (int i = 0; i < 20; ++i) pane.press("BSpace");
    pane.type("call.cap");
    pane.press("Enter");
    ASSERT_TRUE(pane.hides("FN:")) << pane.text();
    ASSERT_TRUE(file_appears(root + "/CALL.CAP"));

    // The hang-up window with the sysop's text.
    ASSERT_NO_FATAL_FAILURE(hang_up_with(GOODBYE, transcript, caller));
    ASSERT_TRUE(poll_real_until([&] {
        return read(err_path).find("waiting for calls", read(err_path).find("waiting for calls") + 1) !=
               std::string::npos;
    })) << read(err_path);
    EXPECT_NE(read(sysfiles + "/log.asc").find("ended (had SYSOP HANG UP)"), std::string::npos)
        << read(sysfiles + "/log.asc");

    // The capture is closed at the end of the run; it holds what the caller
    // was sent from the moment it was opened, line by line.
    pid_t node = node_pid();
    if (node > 0) kill(node, SIGTERM);
    ASSERT_TRUE(poll_real_until([&] { return node <= 0 || kill(node, 0) != 0; }));
    std::string captured = read(root + "/CALL.CAP");
    std::string seen = read(transcript);
    ASSERT_NE(captured.find(GOODBYE), std::string::npos) << captured;
    size_t start = 0;
    int lines = 0;
    while (start < captured.size()) {
        size_t end = captured.find('\n', start);
        if (end == std::string::npos) end = captured.size();
        std::string line = captured.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) {
            ++lines;
            EXPECT_NE(seen.find(line), std::string::npos) << "captured but not sent: [" << line << "]";
        }
        start = end + 1;
    }
    EXPECT_GT(lines, 0);
}

TEST_F(SysopKeysPane, ACaptureNamedByItsDosPathAndOneToThePrinter)
{
    lay_tree();
    add_user("Carl Caller", "secret", 50);
    std::string printer = root + "/printer.out";
    unsigned port = start_console_node("", "VLNR_PRINTER='" + printer + "'");
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();
    std::string transcript = root + "/caller.log";
    int caller = call_to_the_menu(port, transcript, "Carl Caller", "secret", GOODBYE);
    ASSERT_FALSE(HasFailure());

    // A DOS path: the file the drive mapping makes of it.
    pane.press("M-o");
    ASSERT_TRUE(pane.shows({"FN:"})) << pane.text();
    for (int i = 0; i < 20; ++i) pane.press("BSpace");
    pane.type("C:\\BBS\\call.cap");
    pane.press("Enter");
    ASSERT_TRUE(pane.hides("FN:")) << pane.text();
    ASSERT_TRUE(file_appears(root + "/BBS/CALL.CAP"));
    EXPECT_NE(access((root + "/C:\\BBS\\CALL.CAP").c_str(), F_OK), 0);
    pane.press("M-o");  // closed

    // LPT1: the printer the host names.
    ASSERT_TRUE(poll_real_until([&] { return pane.text().find("FN:") == std::string::npos; }));
    pane.press("M-o");
    ASSERT_TRUE(pane.shows({"FN:"})) << pane.text();
    for (int i = 0; i < 20; ++i) pane.press("BSpace");
    pane.type("LPT1");
    pane.press("Enter");
    ASSERT_TRUE(pane.hides("FN:")) << pane.text();
    ASSERT_TRUE(file_appears(printer));
    EXPECT_NE(access((root + "/LPT1").c_str(), F_OK), 0);
    ASSERT_NO_FATAL_FAILURE(hang_up_with(GOODBYE, transcript, caller));
}

TEST_F(SysopKeysPane, TheConsoleLockOpensOnlyForTheBoardPassword)
{
    lay_tree();
    add_user("Carl Caller", "secret", 50);
    change_config([](CONFIG& c) {
        c.bbs_password = 2;
        set_text_field(c.passwords[0], "first");
        set_text_field(c.passwords[1], "lockme");
    });
    unsigned port = start_console_node();
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();
    ASSERT_TRUE(pane.shows({"PW:"})) << pane.text();
    pane.type("first");
    pane.press("Enter");
    pane.type("lockm");
    pane.press("Enter");
    // Neither the other password nor a part of this one opens it.
    ASSERT_TRUE(pane.shows({"PW:"})) << pane.text();
    pane.type("lockme");
    pane.press("Enter");
    ASSERT_TRUE(pane.hides("PW:")) << pane.text();
}

}  // namespace
