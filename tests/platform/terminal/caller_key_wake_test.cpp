// A caller's key must end the idle loop's wait by itself, without a timer
// tick. The loop looks for caller bytes before it runs the serial work, and
// the serial work moves what the socket holds into the FOSSIL service's
// ring: a key that lands in between is off the socket when poll() starts.
// Here a real loopback telnet client sends each key at exactly that moment
// (from inside the idle loop's serial work), and the poll() of the loop
// looks without sleeping: a poll that finds nothing ready while it was
// meant to sleep is a sleep the caller would have waited through.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <string>

#include "tests/platform/terminal/telnet_call_fixture.h"

namespace {

// Where, in the serial work of one idle pass, the client's segment lands.
enum class MOMENT { BEFORE_SERVICE, BEFORE_SYNC, BEFORE_COUNT };

void PrintTo(MOMENT m, std::ostream* os)
{
    switch (m) {
    case MOMENT::BEFORE_SERVICE: *os << "BEFORE_SERVICE"; break;
    case MOMENT::BEFORE_SYNC: *os << "BEFORE_SYNC"; break;
    case MOMENT::BEFORE_COUNT: *os << "BEFORE_COUNT"; break;
    }
}

// What the client sends in one segment and how many keys that makes.
struct SEGMENT {
    std::string bytes;
    int keys;
};

struct WAKEPROBE {
    int client = -1;
    MOMENT moment = MOMENT::BEFORE_SERVICE;
    std::deque<SEGMENT> segments;  // one is sent per idle pass
    FOSSILWAITSYNC sync{};
    int keys_sent = 0;
    int keys_read = 0;
    int sleeps = 0;  // sleeps while a key sent was not yet read
};

WAKEPROBE probe;

// Sends the next segment and waits (bounded, not timed) until the kernel
// holds it on the node's side, as if it had arrived just then.
void land_segment()
{
    if (probe.segments.empty() || probe.sync.fd < 0) return;
    SEGMENT seg = probe.segments.front();
    probe.segments.pop_front();
    ASSERT_EQ(write(probe.client, seg.bytes.data(), seg.bytes.size()), static_cast<ssize_t>(seg.bytes.size()));
    probe.keys_sent += seg.keys;
    pollfd q{probe.sync.fd, POLLIN, 0};
    ASSERT_EQ(poll(&q, 1, 5000), 1);
}

// The node's serial work: the service, the registration, the input count.
int64_t serial_work()
{
    if (probe.moment == MOMENT::BEFORE_SERVICE) land_segment();
    fossil_service();
    if (probe.moment == MOMENT::BEFORE_SYNC) land_segment();
    int64_t due = sync_fossil_wait(&probe.sync, wait_add_fd, wait_remove_fd, host_monotonic_ms());
    if (probe.moment == MOMENT::BEFORE_COUNT) land_segment();
    fossil_input_count();
    return due;
}

int look_without_sleeping(pollfd* fds, nfds_t count, int timeout_ms)
{
    int r = poll(fds, count, 0);
    if (r == 0 && timeout_ms != 0) {
        if (probe.keys_sent > probe.keys_read) probe.sleeps++;
        idle_poll(fds, count, timeout_ms);
    }
    return r;
}

class CallerKeyWakeTest : public TelnetCallTest, public ::testing::WithParamInterface<MOMENT> {
protected:
    void SetUp() override
    {
        TelnetCallTest::SetUp();
        if (HasFatalFailure()) return;
        settle_negotiation();

        probe = WAKEPROBE{};
        probe.client = client;
        probe.moment = GetParam();
        CONSOLELINK console = console_link();
        console.run_due_work = serial_work;
        install_console_link(console);
        use_poll(look_without_sleeping);
    }

    void TearDown() override
    {
        if (probe.sync.fd >= 0) wait_remove_fd(probe.sync.fd);
        probe = WAKEPROBE{};
        TelnetCallTest::TearDown();
    }

    // The client answers none of the node's offers: it says nothing more,
    // so all that reaches the node later are the keys of the test.
    void settle_negotiation()
    {
        fossil_char_ready();
        ASSERT_EQ(fossil_input_count(), 0);
    }

    // Each segment arrives in its own idle pass; returns the keys read.
    std::string keys_of(std::initializer_list<SEGMENT> segments)
    {
        int count = 0;
        for (const SEGMENT& s : segments) {
            probe.segments.push_back(s);
            count += s.keys;
        }
        std::string got;
        for (int i = 0; i < count; ++i) {
            got += static_cast<char>(get_key(0));
            probe.keys_read++;
        }
        return got;
    }
};

TEST_P(CallerKeyWakeTest, EachKeyEndsTheWaitWithoutATick)
{
    EXPECT_EQ(keys_of({{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}, {"6", 1}, {"7", 1}, {"8", 1}}), "12345678");
    EXPECT_EQ(probe.sleeps, 0);
    EXPECT_TRUE(probe.segments.empty());
}

TEST_P(CallerKeyWakeTest, TwoKeysInOneSegmentNeedNoTick)
{
    EXPECT_EQ(keys_of({{"ab", 2}, {"c", 1}, {"de", 2}}), "abcde");
    EXPECT_EQ(probe.sleeps, 0);
}

TEST_P(CallerKeyWakeTest, KeySplitFromItsCommandOrNulNeedsNoTick)
{
    // A CR whose NUL comes in the next segment with a key, a telnet
    // no-operation with its key in the next segment, and one split inside
    // the command itself. Segments without a key may be slept through.
    EXPECT_EQ(keys_of({{"\r", 1},
                       {std::string(1, '\0') + "x", 1},
                       {std::string("\xFF\xF1", 2), 0},
                       {"y", 1},
                       {"\xFF", 0},
                       {"\xF1z", 1}}),
              "\rxyz");
    EXPECT_EQ(probe.sleeps, 0);
    EXPECT_TRUE(probe.segments.empty());
}

INSTANTIATE_TEST_SUITE_P(Moments, CallerKeyWakeTest,
                         ::testing::Values(MOMENT::BEFORE_SERVICE, MOMENT::BEFORE_SYNC, MOMENT::BEFORE_COUNT));

}  // namespace
