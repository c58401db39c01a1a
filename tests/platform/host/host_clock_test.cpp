/*
 * Checks the replaceable clock behind host_now, host_monotonic_ms and host_sleep_ms, and a lock
 * wait that runs on it. With a manual clock installed, a sleep returns at once and only moves the
 * time on. Each test ends on the system clock, since the installed one is a local variable.
 */
#include "platform/host/host_clock.h"

#include "platform/host/liveness_lock.h"
#include "tests/support/temp_drive.h"

#include <gtest/gtest.h>

namespace {

TEST(HostClock, ManualClockMovesOnlyWhenSleptOrAdvanced)
{
    MANUALCLOCK clock;
    install_manual_clock(&clock, 1000000);
    EXPECT_EQ(host_now(), 1000000);
    EXPECT_EQ(host_monotonic_ms(), 0);
    host_sleep_ms(1500);
    EXPECT_EQ(host_monotonic_ms(), 1500);
    // 1500 ms is one whole second and a rest that is dropped; the 500 ms below complete the next
    // second. Advancing the clock does not count as a sleep.
    EXPECT_EQ(host_now(), 1000001);
    advance_manual_clock(&clock, 500);
    EXPECT_EQ(host_now(), 1000002);
    EXPECT_EQ(clock.sleep_calls, 1);
    EXPECT_EQ(clock.slept_ms, 1500);
    set_host_clock(nullptr);
    EXPECT_GT(host_now(), 1000000000);
}

TEST(HostClock, SystemClockIsMonotonic)
{
    set_host_clock(nullptr);
    int64_t a = host_monotonic_ms();
    host_sleep_ms(0);
    EXPECT_GE(host_monotonic_ms(), a);
}

TEST(HostClock, LockWaitGivesUpByTheInjectedClock)
{
    TempDrive d;
    int holder = -1, waiter = -1;
    ASSERT_EQ(host_take_lock("C:\\DOOR.LOK", &holder), HOSTLOCK_TAKEN);
    MANUALCLOCK clock;
    install_manual_clock(&clock, 0);
    EXPECT_EQ(host_wait_lock("C:\\DOOR.LOK", &waiter, 5000, 250), HOSTLOCK_BUSY);
    EXPECT_EQ(clock.slept_ms, 5000);
    clock.on_sleep = [](MANUALCLOCK* c, void* user) {
        if (c->sleep_calls == 3) host_release_lock(*static_cast<int*>(user), "C:\\DOOR.LOK");
    };
    clock.user = &holder;
    // The hook compares with the running total, which the first wait has already taken past 3.
    clock.sleep_calls = 0;
    EXPECT_EQ(host_wait_lock("C:\\DOOR.LOK", &waiter, 5000, 250), HOSTLOCK_TAKEN);
    EXPECT_EQ(clock.sleep_calls, 3);
    host_release_lock(waiter, "C:\\DOOR.LOK");
    set_host_clock(nullptr);
}

}  // namespace
