// The nodes sharing one telnet port learn of each other through descriptors
// a waiting node sleeps on: a node asking for the socket, and the node that
// hands it out leaving, wake the others; nothing is looked for on a timer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/serial/line.h"
#include "platform/serial/telnet_line.h"

namespace {

constexpr int DEADLINE_MS = 10000;

// A telnet line open on the port (0: a free one) with DTR up; an absent
// line when it could not be opened.
LINE open_telnet(uint16_t port)
{
    TELNETSETTINGS t;
    default_telnet_settings(&t);
    t.port = port;
    LINE l = create_telnet_line(&t);
    if (!line_present(&l)) return l;
    if (line_open(&l) != 0) {
        destroy_line(&l);
        return LINE{};
    }
    line_set_signals(&l, LINE_DTR | LINE_RTS);
    return l;
}

// Another node in a process of its own, forked before this process opens
// any socket (so it holds no copy of ours). It waits for the port to join
// (0: a free port of its own), reports the port it holds (two bytes), keeps
// its line served, and ends when told to.
struct OTHERNODE {
    pid_t pid = -1;
    int report = -1;
    int order = -1;

    bool spawn()
    {
        int up[2];
        int down[2];
        if (pipe2(up, O_CLOEXEC) != 0 || pipe2(down, O_CLOEXEC) != 0) return false;
        pid = fork();
        if (pid == 0) {
            uint16_t port = 0;
            if (read(down[0], &port, sizeof port) != sizeof port) _exit(1);
            LINE l = open_telnet(port);
            if (!line_present(&l)) _exit(1);
            port = telnet_line_port(&l);
            if (write(up[1], &port, sizeof port) != sizeof port) _exit(1);
            for (;;) {
                wait_line(&l, 0, 20);
                line_get_signals(&l);
                pollfd p{down[0], POLLIN, 0};
                if (poll(&p, 1, 0) > 0) break;
            }
            destroy_line(&l);
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        report = up[0];
        order = down[1];
        return pid > 0;
    }
    bool join(uint16_t port) { return write(order, &port, sizeof port) == sizeof port; }
    // The port it holds, 0 while it has not reported (it may be joining).
    uint16_t reported(int wait_ms)
    {
        pollfd p{report, POLLIN, 0};
        uint16_t port = 0;
        if (poll(&p, 1, wait_ms) != 1 || read(report, &port, sizeof port) != sizeof port) return 0;
        return port;
    }
    void end()
    {
        if (pid <= 0) return;
        uint16_t stop = 1;
        (void)!write(order, &stop, sizeof stop);
        waitpid(pid, nullptr, 0);
        close(report);
        close(order);
        pid = -1;
    }
    ~OTHERNODE() { end(); }
};

HOSTWAIT wait_of(LINE* l)
{
    HOSTWAIT w{-1, 0, -1};
    line_prepare_wait(l, &w, 0);
    return w;
}

bool readable(int fd, int wait_ms)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, wait_ms) == 1;
}

TEST(TelnetGroupWake, AWaitingNodeSleepsWithoutATimeAndTakesOverTheHandingOutWhenItsHolderEnds)
{
    OTHERNODE first;
    OTHERNODE later;
    ASSERT_TRUE(first.spawn());
    ASSERT_TRUE(later.spawn());
    ASSERT_TRUE(first.join(0));
    uint16_t port = first.reported(DEADLINE_MS);
    ASSERT_NE(port, 0);

    LINE mine = open_telnet(port);
    ASSERT_TRUE(line_present(&mine));
    ASSERT_EQ(telnet_line_port(&mine), port) << "joined the other's port";

    HOSTWAIT w = wait_of(&mine);
    EXPECT_GE(w.fd, 0) << "the listening socket, for a caller";
    ASSERT_GE(w.watch_fd, 0) << "the watch on the node that hands the socket out";
    EXPECT_EQ(w.timeout_ms, -1) << "a waiting node needs no timed look";
    EXPECT_FALSE(readable(w.watch_fd, 0));

    first.end();
    ASSERT_TRUE(readable(w.watch_fd, DEADLINE_MS)) << "the holder's end wakes the sleep";
    line_get_signals(&mine);
    HOSTWAIT serving = wait_of(&mine);
    ASSERT_GE(serving.watch_fd, 0) << "now the rendezvous where others ask";
    EXPECT_EQ(serving.timeout_ms, -1);

    // A node starting now asks this one, and its asking wakes this one.
    ASSERT_TRUE(later.join(port));
    uint16_t joined = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(DEADLINE_MS);
    while (joined == 0 && std::chrono::steady_clock::now() < end) {
        HOSTWAIT now = wait_of(&mine);
        EXPECT_EQ(now.timeout_ms, -1);
        // Asleep on what the line names and the other's report alone.
        pollfd p[3] = {{now.fd, now.events, 0}, {now.watch_fd, POLLIN, 0}, {later.report, POLLIN, 0}};
        poll(p, 3, DEADLINE_MS);
        line_get_signals(&mine);
        if (p[2].revents != 0) joined = later.reported(0);
    }
    EXPECT_EQ(joined, port);
    later.end();
    destroy_line(&mine);
}

}  // namespace
