// Waiting on something outside the test's own code: another process, a
// socket, a pty, a tmux pane. Such a wait can only look again and again, so
// done() is asked every `every` of real time until it holds or `deadline`
// has passed. Real time is the steady clock, whatever host clock the test
// has installed. The deadline is generous for a loaded machine: a passing
// test never waits it out, a failing one still ends.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

inline constexpr std::chrono::seconds REAL_WAIT_DEADLINE{30};

inline bool poll_real_until(const std::function<bool()>& done,
                            std::chrono::microseconds every = std::chrono::milliseconds(10),
                            std::chrono::milliseconds deadline = REAL_WAIT_DEADLINE)
{
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(every);
    }
}
