// Several real nodes answering one telnet port: every caller reaches a node
// that waits for a call, and a caller none can take hears that the lines are
// busy.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/serial/telnet_line.h"
#include "tests/session/e2e/board.h"
#include "tests/session/e2e/raw_caller.h"
#include "tests/support/real_wait.h"

namespace {

class SharedPort : public BoardTest {
protected:
    std::vector<NODERUN> nodes;

    // Starts nodes 1 to count on one port; false when one did not listen.
    bool start_nodes(int count)
    {
        nodes.resize(static_cast<size_t>(count));
        if (!start_node(nodes[0], 1)) return false;
        for (int n = 2; n <= count; n++)
            if (!start_node(nodes[static_cast<size_t>(n - 1)], n, nodes[0].port)) return false;
        return true;
    }
    void stop_nodes()
    {
        for (NODERUN& n : nodes) stop_node(n);
    }
    void TearDown() override
    {
        stop_nodes();
        BoardTest::TearDown();
    }
};

// The node a caller reached, from the greeting; 0 when there was none.
int node_of(const RAWCALLER& c)
{
    std::string t = c.text();
    size_t at = t.find(" on node ");
    return at == std::string::npos ? 0 : std::atoi(t.c_str() + at + 9);
}

// count callers dial at once; each then either reaches a node or hears the
// busy text and is let go. Returns the nodes reached and the busy callers.
void call_all_at_once(int count, unsigned port, std::set<int>* reached, int* busy)
{
    std::vector<std::unique_ptr<RAWCALLER>> callers;
    for (int i = 0; i < count; i++) callers.push_back(std::make_unique<RAWCALLER>());
    for (auto& c : callers) ASSERT_TRUE(c->dial(port));
    *busy = 0;
    for (auto& c : callers) {
        ASSERT_TRUE(poll_real_until([&] {
            c->read_now();
            std::string t = c->text();
            return t.find("Detecting ANSI/Avatar/RIP") != std::string::npos || c->closed();
        })) << c->text();
        if (c->closed()) {
            EXPECT_EQ(c->text(), BUSY_TEXT);
            (*busy)++;
        } else {
            int n = node_of(*c);
            EXPECT_TRUE(reached->insert(n).second) << "node " << n << " took two callers";
        }
    }
}

TEST_F(SharedPort, SixteenCallersAtOnceReachSixteenWaitingNodes)
{
    lay_tree();
    ASSERT_TRUE(start_nodes(16)) << read(nodes.back().err_path);
    std::set<int> reached;
    int busy = 0;
    call_all_at_once(16, nodes[0].port, &reached, &busy);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(reached.size(), 16u);
    EXPECT_EQ(*reached.begin(), 1);
    EXPECT_EQ(*reached.rbegin(), 16);
}

TEST_F(SharedPort, TheSeventeenthCallerHearsTheLinesAreBusy)
{
    lay_tree();
    ASSERT_TRUE(start_nodes(16)) << read(nodes.back().err_path);
    std::set<int> reached;
    int busy = 0;
    call_all_at_once(17, nodes[0].port, &reached, &busy);
    EXPECT_EQ(busy, 1);
    EXPECT_EQ(reached.size(), 16u);
}

TEST_F(SharedPort, NodesInACallOrHangingUpTakeNothingAndTheWaitingOneTakesTheNext)
{
    lay_tree();
    add_user("Rita Returning", "secret", 20);
    ASSERT_TRUE(start_nodes(2)) << read(nodes.back().err_path);
    unsigned port = nodes[0].port;

    RAWCALLER first;
    ASSERT_TRUE(first.dial(port));
    ASSERT_TRUE(answer_as_ansi(first)) << first.text();
    RAWCALLER second;
    ASSERT_TRUE(second.dial(port));
    ASSERT_TRUE(answer_as_ansi(second)) << second.text();
    EXPECT_NE(node_of(first), node_of(second));

    // Both in a call: a third caller is told so, and let go.
    RAWCALLER third;
    ASSERT_TRUE(third.dial(port));
    ASSERT_TRUE(third.wait_closed()) << third.text();
    EXPECT_EQ(third.text(), BUSY_TEXT);

    // The first caller leaves; the next caller, dialling the moment the
    // connection closes, reaches whichever node waits (not the one still in
    // its call, and not lost to the one hanging up).
    ASSERT_TRUE(log_on(first, "Rita Returning", "secret")) << first.text();
    ASSERT_TRUE(log_off(first)) << first.text();
    RAWCALLER fourth;
    ASSERT_TRUE(fourth.dial(port));
    ASSERT_TRUE(answer_as_ansi(fourth)) << fourth.text();
    EXPECT_EQ(node_of(fourth), node_of(first));
    fourth.hang_up();
    second.hang_up();
    for (NODERUN& n : nodes) EXPECT_TRUE(wait_waiting(n, 2)) << read(n.err_path);
}

TEST_F(SharedPort, ACallerOneSecondAfterALogoffReachesTheNode)
{
    lay_tree();
    add_user("Rita Returning", "secret", 20);
    ASSERT_TRUE(start_nodes(1)) << read(nodes.back().err_path);
    RAWCALLER first;
    ASSERT_TRUE(first.dial(nodes[0].port));
    ASSERT_TRUE(answer_as_ansi(first)) << first.text();
    ASSERT_TRUE(log_on(first, "Rita Returning", "secret")) << first.text();
    ASSERT_TRUE(log_off(first)) << first.text();
    // What is measured is the caller's second, not a wait for the node.
    auto redial = first.closed_at() + std::chrono::seconds(1);
    poll_real_until([&] { return RAWCALLER::CLOCK::now() >= redial; });
    RAWCALLER next;
    ASSERT_TRUE(next.dial(nodes[0].port));
    ASSERT_TRUE(answer_as_ansi(next)) << next.text();
    EXPECT_EQ(next.text().find("Every line is busy"), std::string::npos);
}

}  // namespace
