#pragma once
// Driving a real line under the modem layer: the FOSSIL service runs in
// 1 ms passes until a condition holds, with a generous pass limit for a
// failure, never a timing check.

#include <functional>
#include <string>

#include "platform/host/host_clock.h"
#include "platform/modem/modem.h"
#include "platform/serial/fossil.h"

inline bool pump_until(const std::function<bool()>& done)
{
    for (int i = 0; i < 20000; i++) {
        if (done()) return true;
        host_sleep_ms(1);
        fossil_service();
    }
    return done();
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
