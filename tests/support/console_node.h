// A board with the real node program on a tmux pane as its console, for
// tests where the sysop works at the console, with or without a caller.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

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

    // The node on the pane, its console drawn there; its standard error goes
    // to a file, where it says which port it listens on (0: it did not).
    unsigned start_console_node()
    {
        err_path = root + "/node.err";
        pane.open("cd '" + root + "' && echo \\$\\$ > node.pid && exec env VLNR_ROOT='" + root +
                  "' VLNR_LINE='telnet 127.0.0.1:0' TERM=xterm '" VL_BINARY_DIR "/bin/vlnr' 2>'" + err_path + "'");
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
};
