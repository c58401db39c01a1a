// The orderly end of a node asked for from outside (SIGTERM, SIGHUP), and
// what a killed node's unfinished record writes leave for the next start.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "layouts/prevcall.h"
#include "layouts/sysstat.h"
#include "tests/session/e2e/board.h"
#include "tests/support/real_wait.h"

namespace {

class ShutdownTest : public BoardTest {
protected:
    SYSSTAT sysstat() const
    {
        SYSSTAT st{};
        std::string bytes = read(sysfiles + "/sysstat.dat");
        if (bytes.size() == sizeof st) std::memcpy(&st, bytes.data(), sizeof st);
        return st;
    }

    bool exists(const std::string& path) const
    {
        struct stat st {};
        return stat(path.c_str(), &st) == 0;
    }
};

// A record write's temporary: "<name>.$<digits>".
bool is_record_temp(const std::string& name)
{
    size_t mark = name.rfind(".$");
    if (mark == std::string::npos || mark + 2 == name.size()) return false;
    return name.find_first_not_of("0123456789", mark + 2) == std::string::npos;
}

// Every record temporary in the tree, as paths below its root.
std::string record_temps(const std::string& root)
{
    std::string out;
    for (const std::string& p : tree_paths(root))
        if (is_record_temp(p.substr(p.rfind('/') + 1))) out += p.substr(root.size() + 1) + "\n";
    return out;
}

// The id of a process that has ended and been reaped, and that no other
// process has taken since.
pid_t ended_pid()
{
    for (;;) {
        pid_t child = fork();
        if (child == 0) _exit(0);
        if (child < 0) return -1;
        waitpid(child, nullptr, 0);
        if (kill(child, 0) != 0 && errno == ESRCH) return child;
    }
}

TEST_F(ShutdownTest, SigtermDuringACallHangsUpWritesTheRecordsAndEndsWithErrorlevelZero)
{
    lay_tree();
    add_user("Hank Hangup", "secret", 20);
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    uint32_t before = uint32_t(std::time(nullptr));
    std::string transcript = root + "/call.log";
    int caller = start_caller("caller_at_menu.exp", node.port, transcript, {"Hank Hangup", "secret"});
    ASSERT_GT(caller, 0);
    bool at_menu = poll_real_until([&] { return exists(transcript + ".menu"); });
    if (!at_menu) {
        EXPECT_EQ(wait_caller(caller), 0);
        stop_node(node);
        FAIL() << "the caller did not reach the main menu:\n" << read(transcript);
    }

    ASSERT_EQ(kill(node.pid, SIGTERM), 0);
    EXPECT_EQ(wait_node_exit(node), 0) << read(node.err_path) << read(sysfiles + "/errorlog.asc");
    // The caller saw the line go: the node hung up on it.
    EXPECT_EQ(wait_caller(caller), 0) << read(transcript);
    uint32_t after = uint32_t(std::time(nullptr));

    // The call is counted in the statistics, the user record and the
    // previous callers; the caller log ends it as a hang-up.
    ASSERT_EQ(read(sysfiles + "/sysstat.dat").size(), 150u);
    EXPECT_EQ(sysstat().calls_today, 1);
    std::vector<USERREC> u = users();
    ASSERT_EQ(u.size(), 1u);
    EXPECT_STREQ(u[0].alias, "Hank Hangup");
    EXPECT_EQ(u[0].calls, 1u);
    EXPECT_GE(u[0].last_on, before);
    EXPECT_LE(u[0].last_on, after);
    std::string prev = read(sysfiles + "/prevcall.dat");
    EXPECT_EQ(prev.size(), sizeof(PREVCALL));
    EXPECT_NE(prev.find("Hank Hangup"), std::string::npos);
    std::string log = read(sysfiles + "/log.asc");
    EXPECT_NE(log.find("Hank Hangup HUNG UP Time on:"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\r\n")) << log;
    EXPECT_EQ(record_temps(root), "");
}

TEST_F(ShutdownTest, SighupWhileWaitingForCallsEndsWithErrorlevelZero)
{
    lay_tree();
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    ASSERT_EQ(kill(node.pid, SIGHUP), 0);
    EXPECT_EQ(wait_node_exit(node), 0) << read(node.err_path) << read(sysfiles + "/errorlog.asc");
    ASSERT_EQ(read(sysfiles + "/sysstat.dat").size(), 150u);
    EXPECT_EQ(sysstat().calls_today, 0);
    EXPECT_EQ(read(sysfiles + "/log.asc").find("HUNG UP"), std::string::npos);
    EXPECT_EQ(record_temps(root), "");
}

TEST_F(ShutdownTest, StartRemovesTheRecordTemporaryOfAnEndedProcessOnly)
{
    lay_tree();
    pid_t ended = ended_pid();
    ASSERT_GT(ended, 0);
    // The test itself is the living writer.
    std::string stale = "USERREC.$" + std::to_string(ended);
    std::string alive = "sysstat.dat.$" + std::to_string(getpid());
    std::ofstream(sysfiles + "/" + stale) << "half a record";
    std::ofstream(sysfiles + "/" + alive) << "half a record";
    NODERUN node;
    ASSERT_TRUE(start_node(node, 0)) << read(node.err_path);
    EXPECT_FALSE(exists(sysfiles + "/" + stale));
    EXPECT_TRUE(exists(sysfiles + "/" + alive));
    std::string errors = read(sysfiles + "/errorlog.asc");
    EXPECT_NE(errors.find("Removed " + stale + ", left by an unfinished write"), std::string::npos) << errors;
    EXPECT_EQ(errors.find(alive), std::string::npos) << errors;
    stop_node(node);
    EXPECT_TRUE(exists(sysfiles + "/" + alive));
}

}  // namespace
