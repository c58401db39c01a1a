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
#include <thread>

#include "tests/session/node/node_process.h"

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

    bool screen_shows(const std::string& text, int ms)
    {
        for (int waited = 0; waited < ms; waited += 50) {
            if (run("tmux capture-pane -p -t " + session).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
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
    ASSERT_TRUE(screen_shows("USERREC - Does not exist - Create?", 8000)) << run("tmux capture-pane -p -t " + session);
    EXPECT_TRUE(screen_shows("Checking Filename:", 1000));
    run("tmux send-keys -t " + session + " n");
    ASSERT_TRUE(screen_shows("Callers Today:0", 8000)) << run("tmux capture-pane -p -t " + session);
    EXPECT_TRUE(screen_shows("Node:1 COM1:38400", 1000));
    EXPECT_TRUE(screen_shows("file grOups edit", 1000));
    run("tmux send-keys -t " + session + " q");
    ASSERT_TRUE(screen_shows("Quit?(Y/N)", 3000));
    run("tmux send-keys -t " + session + " y");
    std::string rc;
    for (int waited = 0; waited < 8000 && rc.empty(); waited += 50) {
        std::ifstream in(rc_file);
        std::getline(in, rc);
        if (rc.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(rc, "0");
}

}  // namespace
