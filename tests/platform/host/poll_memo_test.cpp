#include "platform/host/poll_memo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/real_wait.h"

namespace {

struct PollMemo : ::testing::Test {
    int pipe_fds[2] = {-1, -1};
    void SetUp() override
    {
        forget_sleep_poll();
        ASSERT_EQ(pipe(pipe_fds), 0);
    }
    void TearDown() override
    {
        forget_sleep_poll();
        close(pipe_fds[0]);
        close(pipe_fds[1]);
    }
};

TEST_F(PollMemo, OnlyADescriptorPolledForInputWithNothingOnItCountsAsQuiet)
{
    struct CASE {
        short events;
        short revents;
        int result;
        bool quiet;
    };
    const CASE cases[] = {
        {POLLIN, 0, 0, true},          // timed out: nothing there
        {POLLIN, POLLIN, 1, false},    // input waits
        {POLLIN, POLLHUP, 1, false},   // the other end went
        {POLLIN, POLLNVAL, 1, false},  // not open any more
        {POLLOUT, 0, 0, false},        // polled for output only: says nothing of input
        {POLLIN, 0, -1, false},        // interrupted: says nothing at all
    };
    for (const CASE& c : cases) {
        pollfd p{pipe_fds[0], c.events, c.revents};
        note_sleep_poll(&p, 1, c.result);
        EXPECT_EQ(fd_known_quiet(pipe_fds[0]), c.quiet) << c.events << " " << c.revents << " " << c.result;
        EXPECT_FALSE(fd_known_quiet(pipe_fds[1])) << "a descriptor the sleep did not poll is unknown";
    }
}

TEST_F(PollMemo, QuietLastsOnlyAMomentSoLateInputIsSeen)
{
    pollfd p{pipe_fds[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 0), 0);
    note_sleep_poll(&p, 1, 0);
    ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
    // Input that came after the poll is not claimed away for longer than
    // the memo's moment.
    EXPECT_TRUE(poll_real_until([&] { return !fd_known_quiet(pipe_fds[0]); }, std::chrono::microseconds(200)));
    EXPECT_FALSE(fd_known_quiet(pipe_fds[0])) << "an expired memo stays forgotten";
}

TEST_F(PollMemo, OnlyADescriptorTheSleepFoundInputOnCountsAsReady)
{
    struct CASE {
        short events;
        short revents;
        int result;
        bool ready;
    };
    const CASE cases[] = {
        {POLLIN, POLLIN, 1, true},            // input waits
        {POLLIN, POLLIN | POLLHUP, 1, true},  // input, and the other end went
        {POLLIN, 0, 0, false},                // nothing there
        {POLLIN, POLLHUP, 1, false},          // only the end: no input to take
        {POLLOUT, POLLOUT, 1, false},         // polled for output only
        {POLLIN, POLLIN, -1, false},          // interrupted: says nothing at all
    };
    for (const CASE& c : cases) {
        pollfd p{pipe_fds[0], c.events, c.revents};
        note_sleep_poll(&p, 1, c.result);
        EXPECT_EQ(fd_known_ready(pipe_fds[0]), c.ready) << c.events << " " << c.revents << " " << c.result;
        EXPECT_FALSE(fd_known_ready(pipe_fds[1])) << "a descriptor the sleep did not poll is unknown";
        EXPECT_FALSE(fd_known_quiet(pipe_fds[0]) && fd_known_ready(pipe_fds[0]));
    }
}

TEST_F(PollMemo, ReadyLastsOnlyAMoment)
{
    pollfd p{pipe_fds[0], POLLIN, POLLIN};
    note_sleep_poll(&p, 1, 1);
    EXPECT_TRUE(poll_real_until([&] { return !fd_known_ready(pipe_fds[0]); }, std::chrono::microseconds(200)));
    EXPECT_FALSE(fd_known_ready(pipe_fds[0])) << "an expired memo stays forgotten";
    note_sleep_poll(&p, 1, 1);
    forget_sleep_poll();
    EXPECT_FALSE(fd_known_ready(pipe_fds[0]));
}

TEST_F(PollMemo, ForgettingDropsWhatTheSleepSaw)
{
    pollfd p{pipe_fds[0], POLLIN, 0};
    note_sleep_poll(&p, 1, 0);
    forget_sleep_poll();
    EXPECT_FALSE(fd_known_quiet(pipe_fds[0]));
}

}  // namespace
