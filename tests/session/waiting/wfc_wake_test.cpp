// When a waiting node wakes: headless it sleeps until something can happen
// (a message in its queue, a shutdown, the next thing due on the clock);
// with a console showing the screen its clock goes once a second.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <vector>

#include "layouts/nodequeue.h"
#include "layouts/text_field.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_shutdown.h"
#include "platform/screen/render.h"
#include "session/providers/node_queues.h"
#include "session/startup/console_panels.h"
#include "session/stats/sysstat_file.h"
#include "session/waiting/wait_for_call.h"
#include "tests/support/session_call.h"

namespace {

// How long a test lets the clock run before it ends the wait itself.
constexpr time_t GIVE_UP_SECONDS = 7200;

time_t started = 0;  // the clock when the test began
// What the loop's sleeps asked for, and what the test does at a time.
std::vector<int> sleeps;
// The clock and the day's callers when each sleep began.
struct LOOK {
    time_t at;
    uint16_t calls_today;
};
std::vector<LOOK> looks;
time_t message_at = 0;  // when the test writes into the queue (0: never)
time_t message_sent = 0;

int watching_poll(pollfd* fds, nfds_t count, int timeout_ms)
{
    sleeps.push_back(timeout_ms);
    looks.push_back(LOOK{host_now(), uint16_t(run_state().sysstat.calls_today)});
    idle_poll(fds, count, timeout_ms);
    time_t now = host_now();
    if (message_at != 0 && message_sent == 0 && now >= message_at) {
        message_sent = now;
        node_queues().send_message(2, NODEMSG_TAKE_DOWN, "Y", 1);
    }
    if (now - started > GIVE_UP_SECONDS) request_shutdown();
    return 0;
}

class WfcWake : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        sleeps.clear();
        looks.clear();
        message_at = 0;
        message_sent = 0;
        clear_shutdown_request();
        use_poll(watching_poll);
        started = host_now();
        use_temp_drive("wfcwake");
        ASSERT_EQ(mkdir((root + "/NODES").c_str(), 0755), 0);
        set_text_field(state.config.node_dir, "C:\\NODES");
        state.config.baud_rate = 38400;
        state.node_number = 2;
        state.runopts.flags = OPTF_NO_MAILER;
        drop_carrier();
        init_console(1);
        node_queues().create_queue();
    }

    // The clock from then on, moved by the loop's sleeps.
    void start_at(time_t t)
    {
        start_idle_clock(clock, t, watching_poll);
        started = t;
    }

    // The first look of the loop at or after t.
    static const LOOK* first_look_from(time_t t)
    {
        for (const LOOK& l : looks)
            if (l.at >= t) return &l;
        return nullptr;
    }

    void TearDown() override
    {
        node_queues().remove_queue();
        clear_shutdown_request();
        SessionCall::TearDown();
    }
};

TEST_F(WfcWake, AHeadlessNodeSleepsUntilAMessageComesAndTakesItAtOnce)
{
    ASSERT_FALSE(render_active());
    message_at = started + 600;
    EXPECT_EQ(wait_for_call(), WAIT_END_PROGRAM);
    ASSERT_NE(message_sent, 0) << "the wait ended before the message";
    EXPECT_FALSE(shutdown_requested()) << "the message ended the wait, not the test";
    EXPECT_LE(host_now() - message_sent, 1) << "the message is taken when it comes, not at a tick";
    // Ten minutes of waiting: a clock tick would wake the node 600 times.
    EXPECT_LT(sleeps.size(), 200u);
}

TEST_F(WfcWake, AHeadlessNodeWakesForTheNextEventAtItsTime)
{
    // Not on the ten-second rhythm of the loop's longest sleep.
    state.session.event_time = int32_t(started + 95);
    message_at = started + 300;
    EXPECT_EQ(wait_for_call(), WAIT_END_PROGRAM);
    const LOOK* at_event = first_look_from(started + 95);
    ASSERT_NE(at_event, nullptr);
    EXPECT_EQ(at_event->at, started + 95) << "the sleep ends when the event is due";
    EXPECT_LT(looks.size(), 600u);
}

TEST_F(WfcWake, AtMidnightAHeadlessNodeStartsTheDaysCountersAnew)
{
    // The board's clock is UTC: midnight comes 95 s after the start.
    time_t midnight = (started / 86400 + 1) * 86400;
    start_at(midnight - 95);
    reset_sysstat_state();
    // Node 2's statistics, written today.
    std::string sysstat = root + "/sysstat.2";
    ASSERT_TRUE(write_host_file(sysstat, std::string(512, '\0')));
    utimbuf today{started, started};
    ASSERT_EQ(utime(sysstat.c_str(), &today), 0);
    state.sysstat.calls_today = 17;
    message_at = midnight + 300;
    EXPECT_EQ(wait_for_call(), WAIT_END_PROGRAM);
    const LOOK* before = first_look_from(midnight - 60);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->calls_today, 17) << "the counters stand until midnight";
    const LOOK* after = first_look_from(midnight);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->at, midnight) << "the sleep ends at midnight";
    EXPECT_EQ(after->calls_today, 0) << "the new day's counters start before the next sleep";
    reset_sysstat_state();
}

TEST_F(WfcWake, AShutdownEndsAHeadlessWaitAtOnce)
{
    message_at = 0;
    // The test's own end at GIVE_UP_SECONDS is the shutdown here: the wait
    // must end when it is asked for, not at some later tick.
    EXPECT_EQ(wait_for_call(), WAIT_END_PROGRAM);
    EXPECT_TRUE(shutdown_requested());
    EXPECT_LE(host_now() - started - GIVE_UP_SECONDS, 11) << "within the sleep that asked for it";
}

TEST_F(WfcWake, WithAConsoleShowingTheScreenTheClockGoesOnceASecond)
{
    int shown = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(shown, 0);
    render_attach(shown);
    message_at = started + 60;
    EXPECT_EQ(wait_for_call(), WAIT_END_PROGRAM);
    render_end();
    close(shown);
    ASSERT_NE(message_sent, 0);
    EXPECT_GE(sleeps.size(), 60u) << "a second's tick over a minute";
    for (size_t i = 2; i < sleeps.size(); ++i) EXPECT_LE(sleeps[i], 1000) << i;
}

}  // namespace
