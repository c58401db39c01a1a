// Real nodes waiting for calls, which sleep until something can happen:
// what another node writes into a node's queue, and the node that hands a
// shared port out ending, reach a waiting node without a timed look.

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "layouts/nodequeue.h"
#include "tests/session/e2e/board.h"
#include "tests/session/e2e/raw_caller.h"
#include "tests/support/real_wait.h"

namespace {

class IdleNode : public BoardTest {
protected:
    NODERUN runs[3];

    void TearDown() override
    {
        for (NODERUN& n : runs) stop_node(n);
        BoardTest::TearDown();
    }

    // The host path of node.<node> under the board, "" when there is none.
    std::string queue_path(int node) const
    {
        std::string name = "node." + std::to_string(node);
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_regular_file() && e.path().filename() == name) return e.path().string();
        return "";
    }
};

// The node a caller reached, from the greeting; 0 when there was none.
int node_reached(RAWCALLER& c)
{
    int node = 0;
    poll_real_until([&] {
        c.read_now();
        std::string t = c.text();
        size_t at = t.find(" on node ");
        if (at != std::string::npos) node = std::atoi(t.c_str() + at + 9);
        return node != 0 || c.closed();
    });
    return node;
}

TEST_F(IdleNode, AMessageWrittenIntoAWaitingNodesQueueIsTaken)
{
    lay_tree();
    ASSERT_TRUE(start_node(runs[0], 1)) << read(runs[0].err_path);
    std::string queue = queue_path(1);
    ASSERT_FALSE(queue.empty());
    // Another node's program asks this one to end after its call; it waits
    // for none, so it ends now.
    NODEMSG m{};
    m.from_node = 2;
    m.type = NODEMSG_TAKE_DOWN;
    m.length = 1;
    m.data[0] = 'Y';
    int fd = open(queue.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, &m, sizeof m), static_cast<ssize_t>(sizeof m));
    close(fd);
    EXPECT_GE(wait_node_exit(runs[0]), 0) << read(runs[0].err_path);
}

TEST_F(IdleNode, WhenTheNodeHandingOutASharedPortEndsALaterNodeStillJoinsIt)
{
    lay_tree();
    ASSERT_TRUE(start_node(runs[0], 1)) << read(runs[0].err_path);
    unsigned port = runs[0].port;
    ASSERT_TRUE(start_node(runs[1], 2, port)) << read(runs[1].err_path);
    stop_node(runs[0]);
    ASSERT_TRUE(start_node(runs[2], 3, port)) << read(runs[2].err_path);
    RAWCALLER first;
    RAWCALLER second;
    ASSERT_TRUE(first.dial(port));
    ASSERT_TRUE(second.dial(port));
    int a = node_reached(first);
    int b = node_reached(second);
    EXPECT_TRUE((a == 2 && b == 3) || (a == 3 && b == 2)) << first.text() << "\n" << second.text();
}

}  // namespace
