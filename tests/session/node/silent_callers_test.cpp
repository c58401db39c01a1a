// Callers who connect and never send a byte, one on every node of a board
// that shares one port: each is hung up after the short time-out of the
// questions before a logon, so a real caller gets through soon after, and
// every connection is in the caller log with its address and its end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/session/node/node_process.h"
#include "tests/support/real_wait.h"

namespace {

constexpr int NODES = 8;
constexpr int START_MS = 30000;
// Far below the five minutes of inactivity a silent caller used to get: the
// terminal probe's own wait, the 4-second time-out, the hang-up.
constexpr int SERVED_MS = 90000;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A connection that reads what the node sends and never answers.
class SilentCaller {
public:
    explicit SilentCaller(unsigned port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~SilentCaller()
    {
        if (fd_ >= 0) close(fd_);
    }
    SilentCaller(const SilentCaller&) = delete;
    SilentCaller& operator=(const SilentCaller&) = delete;

    // Reads what has come; false once the node has hung up.
    bool pump()
    {
        if (fd_ < 0) return false;
        pollfd pf{fd_, POLLIN, 0};
        while (poll(&pf, 1, 0) > 0) {
            char buf[4096];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) {
                close(fd_);
                fd_ = -1;
                return false;
            }
            got_.append(buf, size_t(n));
        }
        return true;
    }
    const std::string& got() const { return got_; }

private:
    int fd_ = -1;
    std::string got_;
};

class SilentCallers : public NodeTree {
protected:
    void SetUp() override
    {
        NodeTree::SetUp();
        make_tree();
    }
};

TEST_F(SilentCallers, EightSilentConnectionsOnEightNodesLeaveTheBoardReachable)
{
    const std::string timeout = "VLNR_LOGON_TIMEOUT=4";
    std::vector<NODEPROCESS> nodes;
    nodes.push_back(start({"-N1"}, {timeout}));
    unsigned port = wait_waiting(nodes[0], 1, START_MS);
    ASSERT_NE(port, 0u);
    const std::string line = "VLNRCOM1=telnet 127.0.0.1:" + std::to_string(port) + " rate=2400 ec=/ARQ";
    for (int n = 2; n <= NODES; ++n) {
        nodes.push_back(start({"-N" + std::to_string(n)}, {timeout, line}));
        ASSERT_EQ(wait_waiting(nodes.back(), 1, START_MS), port) << "node " << n;
    }
    // One silent caller after the other, each greeted by a node of its own
    // before the next dials: then no node is left listening.
    std::vector<std::unique_ptr<SilentCaller>> silent;
    for (int i = 0; i < NODES; ++i) {
        silent.push_back(std::make_unique<SilentCaller>(port));
        SilentCaller& c = *silent.back();
        ASSERT_TRUE(poll_real_until([&] { return !c.pump() || has(c.got(), "CONNECT 2400"); })) << i;
        ASSERT_TRUE(has(c.got(), "CONNECT 2400")) << "caller " << i << " got: " << c.got();
    }
    // A real caller dials until a node answers it, and reaches the name
    // prompt within the deadline.
    std::string got;
    bool served = poll_real_until(
        [&] {
            for (auto& c : silent) c->pump();
            CALLERSCRIPT s;
            bool closed = false;
            got = call_node(port, s, 30000, &closed);
            return has(got, "Your name or alias: ");
        },
        std::chrono::milliseconds(200), std::chrono::milliseconds(SERVED_MS));
    EXPECT_TRUE(served) << got << "\n" << file("BBS/SYSFILES/log.asc");
    for (auto& c : silent) {
        EXPECT_TRUE(poll_real_until([&] { return !c->pump(); })) << "a silent caller was never hung up";
        EXPECT_TRUE(has(c->got(), "No key for too long")) << c->got();
    }
    std::string log;
    EXPECT_TRUE(poll_real_until([&] {
        log = file("BBS/SYSFILES/log.asc");
        return count(log, "ended (TIMED OUT)") >= NODES;
    }));
    EXPECT_GE(count(log, "Connection from 127.0.0.1:"), NODES + 1) << log;
    EXPECT_EQ(count(log, "ended (TIMED OUT)"), NODES) << log;
    for (NODEPROCESS& p : nodes) stop(p);
}

}  // namespace
