/*
 * Checks relay_caller_line, which carries bytes between the caller's line and a child's descriptor
 * and reports why it stopped. The line is a scripted one on port 0 with 1024-byte buffers; the
 * child is a real cat, or a socket pair whose far end the test holds. A callback runs during the
 * relay with the test's own context: it can drain or change the line, and a non-zero answer stops
 * the relay.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/line_relay.h"
#include "platform/serial/script_line.h"
#include "tests/platform/serial/serial_test_support.h"

namespace {

struct RELAYTEST {
    LINE line;
    std::string seen;
    std::string want;
    int passes = 0;
};

int got_echo(void* ctx)
{
    RELAYTEST* t = static_cast<RELAYTEST*>(ctx);
    uint8_t buf[4096];
    int n = take_script_output(&t->line, buf, sizeof buf);
    t->seen.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    // Only the length decides when to stop; the test compares the contents afterwards.
    return t->seen.size() >= t->want.size();
}

class LineRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(install_fossil_service(1024, 1024), 0);
        ASSERT_EQ(attach_fossil_line(0, create_script_line()), 0);
        t_.line = fossil_service_line(0);
        // Carrier has to be up before relaying, or the relay would end at once as in the last
        // test.
        set_script_signals(&t_.line, LINE_DCD | LINE_CTS);
        ASSERT_EQ(fossil_init(0), 0);
    }
    void TearDown() override { remove_fossil_service(); }
    RELAYTEST t_{};
};

}  // namespace

TEST_F(LineRelay, CallerBytesReachTheChildAndComeBack)
{
    int fd = -1;
    pid_t pid = spawn_cat(&fd);
    ASSERT_GT(pid, 0);
    // 20000 bytes overrun the buffers many times, so both directions must wait for room. Steps of
    // 7 run through all 256 byte values, so losses and swaps show.
    for (int i = 0; i < 20000; i++) t_.want += static_cast<char>(i * 7);
    feed_script_line(&t_.line, t_.want.data(), static_cast<int>(t_.want.size()));
    EXPECT_EQ(relay_caller_line(fd, got_echo, &t_, 100), RELAY_STOPPED);
    EXPECT_EQ(t_.seen, t_.want);
    close(fd);
    waitpid(pid, nullptr, 0);
}

TEST_F(LineRelay, ChildEndingEndsTheRelay)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    ASSERT_EQ(write(sv[1], "bye", 3), 3);
    // The far end is closed before the relay starts, yet its three bytes still wait in the socket.
    // They must be delivered before the closing is reported.
    close(sv[1]);
    EXPECT_EQ(relay_caller_line(sv[0], nullptr, nullptr, 100), RELAY_CHILD_CLOSED);
    uint8_t buf[16];
    int n = take_script_output(&t_.line, buf, sizeof buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n)), "bye");
    close(sv[0]);
}

// Opens the line up after a few passes, as a slow caller would.
int open_up_later(void* ctx)
{
    RELAYTEST* t = static_cast<RELAYTEST*>(ctx);
    if (++t->passes == 5) set_script_room(&t->line, -1);
    return 0;
}

// The 3000 bytes exceed the 1024-byte buffer while the line takes nothing for the first four
// callbacks, so the relay must hold on to the rest although the child has gone.
TEST_F(LineRelay, ChildsLastWordsReachASlowLine)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    std::string last(3000, 'L');
    ASSERT_EQ(write(sv[1], last.data(), last.size()), static_cast<ssize_t>(last.size()));
    close(sv[1]);
    set_script_room(&t_.line, 0);
    EXPECT_EQ(relay_caller_line(sv[0], open_up_later, &t_, 1), RELAY_CHILD_CLOSED);
    uint8_t buf[4096];
    int n = take_script_output(&t_.line, buf, sizeof buf);
    // The relay may return with bytes still in the transmit buffer. Function 8 pushes them to the
    // line, and the second take collects them behind the first.
    FOSSILREGS r{};
    r.ax = 0x0800;
    raise_fossil(&r);
    n += take_script_output(&t_.line, buf + n, static_cast<int>(sizeof buf) - n);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(n)), last);
    close(sv[0]);
}

TEST_F(LineRelay, CarrierLossEndsTheRelay)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    set_script_signals(&t_.line, LINE_CTS);
    EXPECT_EQ(relay_caller_line(sv[0], nullptr, nullptr, 100), RELAY_CARRIER_LOST);
    close(sv[0]);
    close(sv[1]);
}
