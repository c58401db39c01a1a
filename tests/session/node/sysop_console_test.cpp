// The node with the sysop's console on a terminal (tmux): the start-up
// checks ask at the console, the waiting-for-call screen is drawn, and Q
// then Y ends the run with errorlevel 0. The screen blanker covers that
// screen; with a board password it locks the console until the password is
// typed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "layouts/config.h"
#include "layouts/text_field.h"
#include "tests/session/node/node_process.h"
#include "tests/support/command_output.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/real_wait.h"
#include "tests/support/tmux_server.h"

namespace {

std::string run(const std::string& cmd) { return command_output(cmd); }

class SysopConsoleTest : public NodeTree {
protected:
    std::string session;
    // The console's and the caller's sessions are on a tmux server of the
    // test's own (tests/support/tmux_server.h).
    TMUXSERVER server = tmux_server("vlnode");

    void SetUp() override
    {
        NodeTree::SetUp();
        make_tree();
        session = "vlnode" + std::to_string(getpid());
    }

    void TearDown() override
    {
        end_tmux_server(server);
        NodeTree::TearDown();
    }

    std::string tmux() const { return tmux_command(server); }

    bool screen_shows(const std::string& text)
    {
        return poll_real_until(
            [&] { return run(tmux() + "capture-pane -p -t " + session).find(text) != std::string::npos; },
            std::chrono::milliseconds(50));
    }

    std::string pane() { return run(tmux() + "capture-pane -p -t " + session); }

    // The tmux session of a telnet caller, when a test starts one.
    std::string caller_session() const { return session + "c"; }

    // Keys typed at the console as they are, no key names.
    void type(const std::string& text) { run(tmux() + "send-keys -l -t " + session + " '" + text + "'"); }
    void press(const std::string& key_name) { run(tmux() + "send-keys -t " + session + " " + key_name); }

    // The node in the tmux session on the telnet port (0: one the host
    // picks); its errorlevel goes to rc.txt.
    void start_console(unsigned port = 0)
    {
        std::string cmd = "cd '" + root + "' && VLNR_ROOT='" + root +
                          "' VLNR_LINE='telnet 127.0.0.1:" + std::to_string(port) +
                          "' TERM=xterm '" VL_BINARY_DIR "/bin/vlnr'; echo $? > '" + root + "/rc.txt'; sleep 30";
        run(tmux() + "new-session -d -x 100 -y 30 -s " + session + " \"" + cmd + "\"");
    }

    // Waits for the errorlevel the node ended with; empty when it did not end.
    std::string errorlevel()
    {
        std::string rc;
        poll_real_until(
            [&] {
                std::ifstream in(root + "/rc.txt");
                std::getline(in, rc);
                return !rc.empty();
            },
            std::chrono::milliseconds(50));
        return rc;
    }

    // The telnet port the line names on the waiting screen (the host picked
    // it: a port chosen free beforehand could be taken by another program
    // before the node listens on it); 0 when none is shown.
    unsigned shown_port()
    {
        unsigned port = 0;
        poll_real_until(
            [&] {
                std::string text = pane();
                for (size_t at = text.find("TCP:"); at != std::string::npos; at = text.find("TCP:", at + 1))
                    if (at + 4 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 4]))) {
                        port = static_cast<unsigned>(std::stoul(text.substr(at + 4, 5)));
                        return true;
                    }
                return false;
            },
            std::chrono::milliseconds(50));
        return port;
    }

    // Past the start-up question about the missing user file, to the wait.
    void answer_install_checks()
    {
        ASSERT_TRUE(screen_shows("USERREC - Does not exist - Create?")) << pane();
        press("n");
    }

    // Q, then Y: the node ends with errorlevel 0.
    void quit_at_waiting_screen()
    {
        press("q");
        ASSERT_TRUE(screen_shows("Quit?(Y/N)")) << pane();
        press("y");
        EXPECT_EQ(errorlevel(), "0");
    }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The sysop watches the call on the console: the terminal probes are not
// shown as text, and the line says it is a telnet port.
TEST_F(SysopConsoleTest, TheConsoleShowsTheCallWithoutTheProbesAndNamesTheTelnetPort)
{
    start_console();
    answer_install_checks();
    ASSERT_TRUE(screen_shows("Callers Today:0")) << pane();
    ASSERT_TRUE(screen_shows("Node:1 TCP:")) << pane();
    EXPECT_FALSE(has(pane(), "COM1:"));
    // The port named is the one the node answers on.
    unsigned port = shown_port();
    ASSERT_NE(port, 0u) << pane();
    int caller = connect_local(static_cast<uint16_t>(port));
    ASSERT_GE(caller, 0);
    std::string got;
    ASSERT_TRUE(poll_real_until([&] {
        read_socket(caller, &got);
        return has(got, "Detecting ANSI/Avatar/RIP");
    }));
    ASSERT_TRUE(screen_shows("Detecting ANSI/Avatar/RIP")) << pane();
    std::string during = pane();
    EXPECT_FALSE(has(during, "[6n")) << during;
    EXPECT_FALSE(has(during, "[!")) << during;
    write_socket(caller, "\x1b[24;80R");
    ASSERT_TRUE(poll_real_until([&] {
        read_socket(caller, &got);
        return has(got, "\x1b[K");
    }));
    write_socket(caller, "\x1b[24;80R");
    ASSERT_TRUE(screen_shows("use it (Y/n)?")) << pane();
    EXPECT_FALSE(has(pane(), "[6n")) << pane();
    close(caller);
    ASSERT_TRUE(screen_shows("Callers Today:0")) << pane();
    quit_at_waiting_screen();
}

// What the pane shows outside the waiting-for-call window (60 columns from
// column 10, its frame one cell outside, its shadow in column 71) and below
// the 80x25 console: every cell there must be blank. Empty when it is.
std::string text_beside_waiting_screen(const std::string& pane_text)
{
    constexpr size_t WINDOW_FIRST_COLUMN = 9;  // the left frame
    constexpr size_t SHADOW_COLUMN = 71;
    constexpr size_t CONSOLE_ROWS = 25;
    std::string stray;
    size_t row = 0, start = 0;
    while (start <= pane_text.size()) {
        size_t end = pane_text.find('\n', start);
        if (end == std::string::npos) end = pane_text.size();
        // Columns are characters: the pane's text is UTF-8.
        size_t column = 0;
        for (size_t i = start; i < end; ++i) {
            unsigned char c = static_cast<unsigned char>(pane_text[i]);
            if ((c & 0xC0) == 0x80) continue;
            bool margin = row >= CONSOLE_ROWS || column < WINDOW_FIRST_COLUMN || column >= SHADOW_COLUMN;
            if (margin && c != ' ') stray += "row " + std::to_string(row) + " column " + std::to_string(column) + "; ";
            ++column;
        }
        ++row;
        start = end + 1;
    }
    return stray;
}

// A telnet caller fills the console's terminal window and hangs up, once at
// the name prompt and once while the terminal question waits; each time the
// waiting-for-call screen comes back with nothing of the call beside it.
TEST_F(SysopConsoleTest, TheWaitingScreenShowsNothingOfTheLastCallBesideIt)
{
    start_console();
    ASSERT_NO_FATAL_FAILURE(answer_install_checks());
    ASSERT_TRUE(screen_shows("Callers Today:0")) << pane();
    unsigned port = shown_port();
    ASSERT_NE(port, 0u) << pane();
    EXPECT_EQ(text_beside_waiting_screen(pane()), "") << pane();

    std::string caller = caller_session();
    auto call = [&] {
        run(tmux() + "new-session -d -x 80 -y 25 -s " + caller + " \"TERM=xterm telnet 127.0.0.1 " +
            std::to_string(port) + "\"");
    };
    auto caller_pane = [&] { return run(tmux() + "capture-pane -p -t " + caller); };
    auto caller_sees = [&](const std::string& text) {
        return poll_real_until([&] { return has(caller_pane(), text); }, std::chrono::milliseconds(50));
    };
    auto hang_up = [&] { run(tmux() + "kill-session -t " + caller + " 2>/dev/null"); };
    // The logoff shows the waiting screen at once; the wait that follows
    // must leave it with blank margins.
    auto margins_clear = [&] {
        return poll_real_until([&] { return text_beside_waiting_screen(pane()).empty(); },
                               std::chrono::milliseconds(50));
    };

    call();
    ASSERT_TRUE(caller_sees("use it (Y/n)?")) << caller_pane();
    run(tmux() + "send-keys -t " + caller + " Enter");
    ASSERT_TRUE(caller_sees("Your name or alias:")) << caller_pane();
    run(tmux() + "send-keys -l -t " + caller + " 'Wanda Wanderer'");
    ASSERT_TRUE(screen_shows("Wanda Wanderer")) << pane();
    ASSERT_FALSE(text_beside_waiting_screen(pane()).empty()) << "the call fills the console: " << pane();
    hang_up();
    ASSERT_TRUE(screen_shows("file grOups edit")) << pane();
    EXPECT_TRUE(margins_clear()) << text_beside_waiting_screen(pane()) << "\n" << pane();

    call();
    ASSERT_TRUE(screen_shows("use it (Y/n)?")) << pane();
    hang_up();
    ASSERT_TRUE(screen_shows("file grOups edit")) << pane();
    EXPECT_TRUE(margins_clear()) << text_beside_waiting_screen(pane()) << "\n" << pane();
    ASSERT_NO_FATAL_FAILURE(quit_at_waiting_screen());
}

TEST_F(SysopConsoleTest, WaitingScreenAndQuitWithErrorlevelZero)
{
    start_console();
    // The installation checks ask at the console: no user file yet.
    ASSERT_TRUE(screen_shows("USERREC - Does not exist - Create?")) << run(tmux() + "capture-pane -p -t " + session);
    EXPECT_TRUE(screen_shows("Checking Filename:"));
    run(tmux() + "send-keys -t " + session + " n");
    ASSERT_TRUE(screen_shows("Callers Today:0")) << run(tmux() + "capture-pane -p -t " + session);
    EXPECT_TRUE(screen_shows("Node:1 TCP:"));
    EXPECT_TRUE(screen_shows("file grOups edit"));
    run(tmux() + "send-keys -t " + session + " q");
    ASSERT_TRUE(screen_shows("Quit?(Y/N)"));
    run(tmux() + "send-keys -t " + session + " y");
    EXPECT_EQ(errorlevel(), "0");
}

// The board password's blanker is over the waiting-for-call screen from the
// start; it takes the keys typed at the console, so a wrong password leaves
// the console locked and reaches none of the screen's commands.
TEST_F(SysopConsoleTest, BoardPasswordLocksTheWaitingScreenUntilItIsTyped)
{
    ASSERT_NO_FATAL_FAILURE(edit_config([](CONFIG& c) {
        c.bbs_password = 1;
        c.hidden_char = '*';
        set_text_field(c.passwords[0], "Tulip7");
    }));
    start_console();
    ASSERT_NO_FATAL_FAILURE(answer_install_checks());
    ASSERT_TRUE(screen_shows("PW:")) << pane();
    EXPECT_FALSE(has(pane(), "Callers Today:")) << pane();

    type("wrong");
    ASSERT_TRUE(screen_shows("PW:*****")) << pane();
    press("Enter");
    // Refused: the field is emptied, the blanker stays.
    ASSERT_TRUE(poll_real_until(
        [&] {
            std::string p = pane();
            return has(p, "PW:") && !has(p, "*****");
        },
        std::chrono::milliseconds(50)))
        << pane();
    EXPECT_FALSE(has(pane(), "Callers Today:")) << pane();

    type("Tulip7");
    ASSERT_TRUE(screen_shows("PW:******")) << pane();
    EXPECT_FALSE(has(pane(), "Tulip7")) << "the password is never shown";
    press("Enter");
    ASSERT_TRUE(screen_shows("Callers Today:0")) << pane();
    EXPECT_TRUE(screen_shows("file grOups edit"));
    EXPECT_FALSE(has(pane(), "PW:")) << pane();
    ASSERT_NO_FATAL_FAILURE(quit_at_waiting_screen());
}

// Without a board password the blanker comes after the idle time, and any
// key opens the waiting-for-call screen again.
TEST_F(SysopConsoleTest, WithoutPasswordAKeyOpensTheBlankedWaitingScreen)
{
    // Seconds: long enough for the screen to be seen before it blanks again.
    ASSERT_NO_FATAL_FAILURE(edit_config([](CONFIG& c) { c.screen_blank = 5; }));
    start_console();
    ASSERT_NO_FATAL_FAILURE(answer_install_checks());
    ASSERT_TRUE(screen_shows("Callers Today:0")) << pane();
    ASSERT_TRUE(poll_real_until(
        [&] {
            std::string p = pane();
            return has(p, "Velnor BBS v") && !has(p, "Callers Today:");
        },
        std::chrono::milliseconds(50)))
        << pane();
    EXPECT_FALSE(has(pane(), "PW:"));
    press("Space");
    ASSERT_TRUE(screen_shows("Callers Today:0")) << pane();
    ASSERT_NO_FATAL_FAILURE(quit_at_waiting_screen());
}

}  // namespace
