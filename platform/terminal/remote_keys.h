#pragma once
// Decoding the caller's key bytes into key codes: a NUL followed by a scan
// code and the caller's ANSI cursor sequences become the same extended codes
// (256 + scan code) that the local keyboard gives.

#include <cstdint>

// Extended key codes (256 + scan code).
constexpr uint16_t KEY_HOME = 327;
constexpr uint16_t KEY_UP = 328;
constexpr uint16_t KEY_PGUP = 329;
constexpr uint16_t KEY_LEFT = 331;
constexpr uint16_t KEY_RIGHT = 333;
constexpr uint16_t KEY_END = 335;
constexpr uint16_t KEY_DOWN = 336;
constexpr uint16_t KEY_PGDN = 337;
constexpr uint16_t KEY_ANSI_L = 375;
constexpr uint16_t KEY_ESC = 27;

// Where the decoder takes the caller's bytes from. The node wires it to the
// FOSSIL layer; tests give it a script.
struct REMOTELINE {
    int (*byte_waiting)(void* ctx);   // nonzero when a received byte waits
    uint8_t (*recv_byte)(void* ctx);  // takes the next byte (called only when one waits)
    int (*peek_byte)(void* ctx);      // next byte without taking it, -1 when none
    void (*pause_ms)(void* ctx, int ms);
    void* ctx;
};

// Bytes the decoder keeps between keys.
struct REMOTEKEYSTATE {
    uint8_t last_byte;  // the previous byte taken, to drop the NUL of a telnet CR NUL
};

// Decodes one key whose first byte has just been taken from the line.
// Returns the key code, or -1 when the byte carries no key (the NUL that a
// telnet client sends after CR).
int decode_remote_key(uint8_t first, const REMOTELINE& line, REMOTEKEYSTATE& state);
