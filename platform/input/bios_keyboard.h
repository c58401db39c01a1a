// The local keyboard as the BIOS keyboard buffer: decoded keys of the host
// terminal wait here (at most 15, like the BIOS buffer), and programs may
// stuff keys into it. Mouse reports met on the way go to the mouse driver.
#pragma once

#include <cstdint>

constexpr int BIOS_KEY_BUFFER = 15;

// Uses fd as the keyboard (the host console attaches the terminal; tests a
// pipe). -1 detaches: no local keyboard, only stuffed keys.
void bios_keyboard_attach(int fd);
// The descriptor the wait loop watches; -1 when there is none (detached, or
// the input reached its end).
int bios_keyboard_fd();

// Reads what the descriptor has without blocking and decodes it into the
// buffer and the mouse driver. A descriptor at its end is detached.
void bios_keyboard_pump();

// Nonzero when a key waits (pumps first).
int bios_key_waiting();
// The next key (character, or 256 + scan code); 0 when none waits.
uint16_t bios_read_key();
// Takes the first waiting key equal to key out of the buffer, the others
// staying in their order (pumps first); 0 when none waits.
int bios_take_key(uint16_t key);
// Puts a key at the end of the buffer; 0 when the buffer is full.
int bios_stuff_key(uint16_t key);
// Empties the buffer and drops undecoded input.
void bios_flush_keys();

// Monotonic ms at which a held partial escape sequence will be decided, or
// -1 when nothing is held.
int64_t bios_keyboard_deadline();
