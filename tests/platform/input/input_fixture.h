// A console for the loop tests: headless screen, a manual clock that the
// wait loop's poll() moves, keys and line bytes scheduled at given times.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "layouts/config.h"
#include "platform/context/console_link.h"
#include "platform/context/run_records.h"
#include "platform/context/session_link.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/mouse.h"
#include "platform/input/mouse_driver.h"
#include "platform/input/timers.h"
#include "platform/input/wait_event.h"
#include "platform/screen/video.h"
#include "platform/screen/window.h"
#include "tests/support/wiring.h"

constexpr time_t TEST_EPOCH = 1700000000;

struct SCHEDULED {
    int64_t at_ms;  // monotonic time of the manual clock
    std::function<void()> action;
};

struct LOOPWORLD {
    MANUALCLOCK clock;
    std::vector<SCHEDULED> schedule;
    std::vector<int> timeouts;  // every poll timeout asked for
    CONFIG config;              // the run's configuration (screen_blank)
};

inline LOOPWORLD* world = nullptr;

// poll() of the tests: real readiness first; otherwise the clock moves to the
// next scheduled action or by the whole time-out, whichever comes first.
inline int world_poll(pollfd* fds, nfds_t count, int timeout_ms)
{
    LOOPWORLD* w = world;
    w->timeouts.push_back(timeout_ms);
    if (w->timeouts.size() > 100000) {
        ADD_FAILURE() << "the wait loop spins";
        abort();
    }
    int ready = poll(fds, count, 0);
    if (ready != 0) return ready;
    EXPECT_GE(timeout_ms, 0) << "the loop would sleep for ever";
    int64_t until = w->clock.monotonic + (timeout_ms < 0 ? 3600000 : timeout_ms);
    for (size_t i = 0; i < w->schedule.size(); i++) {
        if (w->schedule[i].at_ms <= until) {
            SCHEDULED s = w->schedule[i];
            w->schedule.erase(w->schedule.begin() + long(i));
            if (s.at_ms > w->clock.monotonic) w->clock.monotonic = s.at_ms;
            s.action();
            return poll(fds, count, 0);
        }
    }
    w->clock.monotonic = until;
    return 0;
}

class LoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world_.clock = MANUALCLOCK{};
        world_.schedule.clear();
        world_.timeouts.clear();
        memset(&world_.config, 0, sizeof world_.config);
        world = &world_;
        install_manual_clock(&world_.clock, TEST_EPOCH);
        unwire_platform();
        install_run_records({&world_.config, nullptr, nullptr, nullptr});
        use_wait_host(WAITHOST_SYSTEM);
        video_set_mode(3);
        win_init_screen(0);
        bios_keyboard_attach(-1);
        bios_flush_keys();
        mouse_driver_install(&console_mouse, 1);
        mouse_init();
    }

    void TearDown() override
    {
        win_close_all();
        unwire_platform();
        install_run_records({nullptr, nullptr, nullptr, nullptr});
        detect_idle_service();  // nothing answers again
        bios_keyboard_attach(-1);
        bios_flush_keys();
        mouse_driver_install(&console_mouse, 0);
        mouse_init();
        set_host_clock(nullptr);
        world = nullptr;
    }

    int32_t now() const { return int32_t(host_now()); }
    int64_t elapsed_ms() const { return world_.clock.monotonic; }

    void at_ms(int64_t ms, std::function<void()> action)
    {
        world_.schedule.push_back(SCHEDULED{ms, std::move(action)});
    }

    // The wait host of the test: the given one with the world's poll().
    static void use_wait_host(WAITHOST host)
    {
        host.poll = world_poll;
        install_wait_host(host);
    }
    // The sysop console's blanker, as the session would hand it over.
    static void use_blanker(int (*blanker_msg)(int event))
    {
        SESSIONLINK link = SESSIONLINK_ABSENT;
        link.blanker_msg = blanker_msg;
        install_session_link(link);
    }
    // The main thread's due work, as the platform's links would run it.
    static void use_due_work(int64_t (*run_due_work)())
    {
        CONSOLELINK link = CONSOLELINK_ABSENT;
        link.run_due_work = run_due_work;
        install_console_link(link);
    }

    LOOPWORLD world_{};
};
