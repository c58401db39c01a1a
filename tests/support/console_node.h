// A board with the real node program on a tmux pane as its console, for
// tests where the sysop works at the console, with or without a caller.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/session/e2e/board.h"
#include "tests/support/console_pane.h"
#include "tests/support/real_wait.h"

class ConsoleNodeTest : public BoardTest {
protected:
    ConsolePane pane{"vlconsole"};
    std::string err_path;

    // The pane closes and the node, hung up on, ends in order; the tree is
    // removed once it has gone.
    void TearDown() override
    {
        pid_t node = node_pid();
        pane.close();
        if (node > 0) {
            EXPECT_TRUE(poll_real_until([&] { return kill(node, 0) != 0; }));
        }
        BoardTest::TearDown();
    }

    pid_t node_pid() const { return static_cast<pid_t>(std::atol(read(root + "/node.pid").c_str())); }

    // The node on the pane (with arguments, such as -N1 for node 1 of a
    // multi-node board), its console drawn there; its standard error goes
    // to a file, where it says which port it listens on (0: it did not).
    // environment: words for env before the node's own settings
    // ("-u COMSPEC NAME=value").
    unsigned start_console_node(const std::string& arguments = "", const std::string& environment = "")
    {
        err_path = root + "/node.err";
        pane.open("cd '" + root + "' && echo \\$\\$ > node.pid && exec env " + environment + " VLNR_ROOT='" + root +
                  "' VLNR_LINE='telnet 127.0.0.1:0' TERM=xterm '" VL_BINARY_DIR "/bin/vlnr' " + arguments + " 2>'" +
                  err_path + "'");
        unsigned port = 0;
        const std::string notice = "waiting for calls on telnet port ";
        poll_real_until([&] {
            std::string err = read(err_path);
            size_t at = err.find(notice);
            if (at == std::string::npos) return false;
            port = static_cast<unsigned>(std::strtoul(err.c_str() + at + notice.size(), nullptr, 10));
            return port != 0;
        });
        return port;
    }

    bool file_appears(const std::string& path)
    {
        return poll_real_until([&] { return access(path.c_str(), F_OK) == 0; }, std::chrono::milliseconds(20),
                               std::chrono::seconds(60));
    }

    // The first user's record as the user file holds it now.
    USERREC first_user() const
    {
        std::vector<USERREC> u = users();
        return u.empty() ? USERREC{} : u[0];
    }

    // A telnet caller of console_pane/sysop_keys_caller.exp, logged on to the
    // node on port and waiting at the main menu until the sysop hangs up
    // with goodbye; its pid (the transcript names its stage files).
    int call_to_the_menu(unsigned port, const std::string& transcript, const char* name, const char* password,
                         const char* goodbye)
    {
        int caller = start_caller("../console_pane/sysop_keys_caller.exp", port, transcript, {name, password, goodbye});
        EXPECT_GT(caller, 0);
        EXPECT_TRUE(file_appears(transcript + ".menu")) << read(transcript);
        return caller;
    }

    // The sysop's hang-up window with a text of his own, which the caller
    // of call_to_the_menu sees before the line drops.
    void hang_up_with(const char* text, const std::string& transcript, int caller)
    {
        pane.press("F5");
        ASSERT_TRUE(pane.shows({"Enter String:"})) << pane.text();
        for (int i = 0; i < 70; ++i) pane.press("BSpace");
        pane.type(text);
        pane.press("Enter");
        ASSERT_TRUE(file_appears(transcript + ".hungup")) << read(transcript);
        EXPECT_EQ(wait_caller(caller), 0) << read(transcript);
    }
};
