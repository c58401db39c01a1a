// The node with the sysop's console on a terminal (tmux): the start-up
// checks ask at the console, the waiting-for-call screen is drawn, and Q
// then Y ends the run with errorlevel 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/session/node/node_process.h"
#include "tests/support/real_wait.h"

namespace {

std::string run(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

class SysopConsoleTest : public NodeTree {
protected:
    std::string session;

    void SetUp() override
    {
        NodeTree::SetUp();
        make_tree();
        session = "vlnode" + std::to_string(getpid());
    }

    void TearDown() override
    {
        run("tmux kill-session -t " + session + " 2>/dev/null");
        NodeTree::TearDown();
    }

    bool screen_shows(const std::string& text)
    {
        return poll_real_until(
            [&] { return run("tmux capture-pane -p -t " + session).find(text) != std::string::npos; },
            std::chrono::milliseconds(50));
    }
};

TEST_F(SysopConsoleTest, WaitingScreenAndQuitWithErrorlevelZero)
{
    std::string rc_file = root + "/rc.txt";
    std::string cmd = "cd '" + root + "' && VLNR_ROOT='" + root +
                      "' VLNR_LINE='telnet 127.0.0.1:0' TERM=xterm '" VL_BINARY_DIR "/bin/vlnr'; echo $? > '" +
                      rc_file + "'; sleep 30";
    run("tmux new-session -d -x 100 -y 30 -s " + session + " \"" + cmd + "\"");
    // The installation checks ask at the console: no user file yet.
    ASSERT_TRUE(screen_shows("USERREC - Does not exist - Create?")) << run("tmux capture-pane -p -t " + session);
    EXPECT_TRUE(screen_shows("Checking Filename:"));
    run("tmux send-keys -t " + session + " n");
    ASSERT_TRUE(screen_shows("Callers Today:0")) << run("tmux capture-pane -p -t " + session);
    EXPECT_TRUE(screen_shows("Node:1 COM1:38400"));
    EXPECT_TRUE(screen_shows("file grOups edit"));
    run("tmux send-keys -t " + session + " q");
    ASSERT_TRUE(screen_shows("Quit?(Y/N)"));
    run("tmux send-keys -t " + session + " y");
    std::string rc;
    poll_real_until(
        [&] {
            std::ifstream in(rc_file);
            std::getline(in, rc);
            return !rc.empty();
        },
        std::chrono::milliseconds(50));
    EXPECT_EQ(rc, "0");
}

}  // namespace
