// A child in a process group of its own, and the watch that runs while it
// does, with the image swapped out.
#include "platform/swap/swap_exec.h"
#include "swap_test_util.h"
#include "tests/support/real_wait.h"
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct GROUPSEEN {
    int pid = 0;
    pid_t group = 0;
    bool child_waitable = false;
    bool image_cleared = false;
};

void look_at_child(int pid, void* ctx)
{
    GROUPSEEN* seen = static_cast<GROUPSEEN*>(ctx);
    seen->pid = pid;
    seen->group = getpgid(pid);
    siginfo_t info{};
    seen->child_waitable = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
    // The child sleeps until the watch ends it with its whole group.
    kill(-pid, SIGTERM);
}

}  // namespace

TEST_F(SwapTest, ChildLeadsItsOwnGroupAndTheWatchRunsBeforeTheWait)
{
    // The grandchild blocks opening a pipe nobody writes: it lives until the
    // watch ends the group, however long that takes.
    std::string never = dir.file("never");
    ASSERT_EQ(mkfifo(never.c_str(), 0600), 0);
    std::string prog = dir.file("sleeper");
    write_script(prog, "read x < '" + never + "' & wait");
    for (int flags : {0, SWAPF_XMS}) {
        const char* argv[] = {prog.c_str(), nullptr};
        SWAPCHILD child = make_swap_child(argv);
        GROUPSEEN seen;
        child.own_group = 1;
        child.watch = look_at_child;
        child.watch_ctx = &seen;
        EXPECT_EQ(swap_exec_child(prog.c_str(), &child, swap_path.c_str(), flags), -1);
        EXPECT_EQ(get_swap_error(), SWAPERR_CHILD_SIGNAL);
        EXPECT_GT(seen.pid, 0);
        EXPECT_EQ(seen.group, seen.pid);
        EXPECT_TRUE(seen.child_waitable);
        EXPECT_TRUE(pattern_intact());
        // The grandchild went with the group.
        EXPECT_TRUE(poll_real_until([&] { return kill(-seen.pid, 0) == -1; }));
    }
}

TEST_F(SwapTest, ChildWithoutOwnGroupSharesOurs)
{
    std::string prog = dir.file("quick");
    write_script(prog, "exit 3");
    const char* argv[] = {prog.c_str(), nullptr};
    SWAPCHILD child = make_swap_child(argv);
    EXPECT_EQ(child.own_group, 0);
    EXPECT_EQ(child.watch, nullptr);
    EXPECT_EQ(spawn_child(prog.c_str(), &child), 3);
}
