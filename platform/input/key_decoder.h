// Decoding the bytes of the host terminal into BIOS key codes and mouse
// reports. Pure: bytes go in with the time they arrived, events come out;
// the caller owns the descriptor and the clock.
//
// A lone ESC and the ESC that starts a sequence (or an Alt key) look alike
// on the wire; a partial sequence is held until the next byte arrives or the
// ESC time-out passes, then it is decided with what is there.
#pragma once

#include <cstdint>

// Bytes of input kept undecoded at most.
constexpr int KEYDEC_QUEUE = 512;
// A sequence longer than this without its final byte is garbage and dropped.
constexpr int KEYDEC_MAX_SEQUENCE = 32;
// Milliseconds after the last byte before a held ESC stands alone.
constexpr int32_t KEYDEC_ESC_TIMEOUT_MS = 50;

enum MOUSEACTION : uint8_t {
    MOUSE_PRESS = 1,
    MOUSE_RELEASE = 2,
    MOUSE_MOTION = 3,  // pointer moved (with or without a button held)
    MOUSE_WHEEL_UP = 4,
    MOUSE_WHEEL_DOWN = 5,
};

// MOUSEREPORT.button
constexpr uint8_t MOUSEBTN_LEFT = 0;
constexpr uint8_t MOUSEBTN_MIDDLE = 1;
constexpr uint8_t MOUSEBTN_RIGHT = 2;
constexpr uint8_t MOUSEBTN_NONE = 3;  // motion without a button; X10 release

// MOUSEREPORT.mods
constexpr uint8_t MOUSEMOD_SHIFT = 0x01;
constexpr uint8_t MOUSEMOD_ALT = 0x02;
constexpr uint8_t MOUSEMOD_CTRL = 0x04;

// One mouse report of the terminal; column and row are 0-based cells.
struct MOUSEREPORT {
    uint8_t action;  // MOUSEACTION
    uint8_t button;  // MOUSEBTN_*
    uint8_t mods;    // MOUSEMOD_*
    int16_t column;
    int16_t row;
};

enum KEYEVENTKIND : uint8_t {
    KEYEV_KEY = 1,
    KEYEV_MOUSE = 2,
};

struct KEYEVENT {
    uint8_t kind;  // KEYEVENTKIND
    uint16_t key;  // KEYEV_KEY: character (CP437) or 256 + scan code
    MOUSEREPORT mouse;
};

struct KEYDECODER {
    uint8_t bytes[KEYDEC_QUEUE];  // undecoded input, oldest first
    int16_t count;
    int64_t last_arrival_ms;  // when the newest byte came in
    int32_t esc_timeout_ms;
};

void keydec_init(KEYDECODER* dec, int32_t esc_timeout_ms = KEYDEC_ESC_TIMEOUT_MS);

// Free room for bytes.
int keydec_space(const KEYDECODER* dec);

// Appends up to n bytes that arrived at now_ms; returns how many were taken
// (fewer when the queue is full).
int keydec_push(KEYDECODER* dec, const uint8_t* bytes, int n, int64_t now_ms);

// Takes the next complete event: 1 with *ev filled, 0 when nothing is ready
// (empty, or a partial sequence still inside its time-out).
int keydec_next(KEYDECODER* dec, int64_t now_ms, KEYEVENT* ev);

// Time at which a held partial sequence will be decided; -1 when nothing is
// held.
int64_t keydec_deadline(const KEYDECODER* dec);
