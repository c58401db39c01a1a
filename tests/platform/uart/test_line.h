#pragma once
// A far end for the UART's serial side that the test drives byte by byte:
// input queued by the test, output kept, input signals set by the test, and
// optionally a remote that stops sending while RTS is low (as a modem with
// hardware flow control does).

#include "platform/serial/line.h"
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

struct TESTLINE {
    std::deque<uint8_t> input;
    std::string output;
    uint8_t signals = LINE_DCD | LINE_CTS | LINE_DSR;
    uint8_t held = 0;  // DTR/RTS as the UART holds them
    bool honours_rts = false;
    uint32_t rate = 0;
    int rts_drops = 0;  // high-to-low changes of RTS seen
    int rts_raises = 0;
    bool destroyed = false;
    int room = -1;                                 // bytes write takes before it is full; -1 any
    bool broken = false;                           // reads and writes fail from now on
    std::function<void(uint8_t held)> on_signals;  // after every change
};

LINE make_test_line(TESTLINE* t);
void feed(TESTLINE* t, const std::string& bytes);
