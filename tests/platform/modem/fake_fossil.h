#pragma once
// A FOSSIL driver double that records every call with the manual clock's
// time, answers like a working driver, and lets the test play the modem:
// bytes the program will receive, carrier, and a reply hook on each byte sent.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/serial/fossil_driver.h"

struct FOSSILCALL {
    int64_t ms;
    uint8_t function;
    uint8_t al;
};

struct FAKEFOSSIL {
    MANUALCLOCK* clock = nullptr;
    std::vector<FOSSILCALL> calls;
    std::deque<uint8_t> rx;
    bool carrier = false;
    uint16_t tx_size = 512;
    uint16_t tx_queued = 0;  // what 1Bh reports as not yet sent
    std::string sent;        // bytes through 01h
    std::function<void(FAKEFOSSIL*, uint8_t)> on_send;

    void reply(const std::string& s)
    {
        for (char c : s) rx.push_back(uint8_t(c));
    }
    // Calls of one function, in order.
    std::vector<FOSSILCALL> of(uint8_t function) const;
};

void install_fake_fossil(FAKEFOSSIL* f);
void remove_fake_fossil();
