#pragma once
// Driving a real line under the modem layer: the FOSSIL service runs in
// 1 ms passes (of the test's clock) until a condition holds. A failure ends
// after 30 seconds of real time, a limit generous enough for a loaded
// machine; nothing checks how long a pass takes.

#include <chrono>
#include <functional>
#include <string>

#include "platform/host/host_clock.h"
#include "platform/modem/modem.h"
#include "platform/serial/fossil.h"

inline bool pump_until(const std::function<bool()>& done)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        host_sleep_ms(1);
        fossil_service();
    }
    return true;
}

// Reads modem lines through modem_read_echo until what came holds text.
inline bool modem_says(const std::string& text)
{
    std::string got;
    return pump_until([&] {
        while (fossil_char_ready()) got.push_back(char(modem_read_echo()));
        return got.find(text) != std::string::npos;
    });
}
