#pragma once
// A small Hayes-style modem on the far side of the UART model, for tests:
// echoes commands (until ATE0), answers every AT command with OK, ATA with
// CONNECT and carrier, "+++" with a second of silence after it back to
// command state, ATH or a DTR drop with carrier off.  Times come from the
// host clock, so a manual clock drives it.

#include "platform/serial/line.h"
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct HAYESLINE {
    bool echo = true;
    bool connected = false;  // carrier up
    bool online = false;     // data state (else command state)
    bool cts = true;
    bool mute = false;  // never answers (a dead modem)
    std::string connect = "CONNECT 2400/ARQ";
    std::string command;                // command being typed
    std::vector<std::string> commands;  // complete commands received
    std::string from_program;           // bytes the program sent while online
    std::deque<uint8_t> out;            // bytes on their way to the program
    // Bytes the caller types, each released at its time (host ms).
    std::deque<std::pair<int64_t, uint8_t>> caller;
    int plus_count = 0;
    int64_t last_plus_ms = 0;
    uint8_t held = 0;

    void say(const std::string& s)
    {
        for (char c : s) out.push_back(uint8_t(c));
    }
    void ring() { say("\r\nRING\r\n"); }
    void caller_types(const std::string& s, int64_t at_ms)
    {
        for (char c : s) caller.emplace_back(at_ms, uint8_t(c));
    }
};

LINE make_hayes_line(HAYESLINE* h);
