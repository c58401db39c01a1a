// Key codes of the local keyboard as the BIOS reports them: characters below
// 256 (CP437), extended keys as 256 + scan code. Shift with a grey cursor key
// gives the plain key's code, as on a PC keyboard.
#pragma once

#include <cstdint>

constexpr uint16_t BIOS_KEY_EXTENDED = 256;

constexpr uint16_t bios_extended(uint8_t scan) { return uint16_t(BIOS_KEY_EXTENDED + scan); }

constexpr uint16_t BIOS_KEY_BACKSPACE = 8;
constexpr uint16_t BIOS_KEY_TAB = 9;
constexpr uint16_t BIOS_KEY_ENTER = 13;
constexpr uint16_t BIOS_KEY_ESC = 27;

constexpr uint16_t BIOS_KEY_CTRL_2 = bios_extended(0x03);  // Ctrl-@: NUL with scan 3
constexpr uint16_t BIOS_KEY_ALT_BACKSPACE = bios_extended(0x0E);
constexpr uint16_t BIOS_KEY_SHIFT_TAB = bios_extended(0x0F);  // 271
constexpr uint16_t BIOS_KEY_ALT_ENTER = bios_extended(0x1C);
constexpr uint16_t BIOS_KEY_ALT_TAB = bios_extended(0xA5);

constexpr uint16_t BIOS_KEY_HOME = bios_extended(0x47);   // 327
constexpr uint16_t BIOS_KEY_UP = bios_extended(0x48);     // 328
constexpr uint16_t BIOS_KEY_PGUP = bios_extended(0x49);   // 329
constexpr uint16_t BIOS_KEY_LEFT = bios_extended(0x4B);   // 331
constexpr uint16_t BIOS_KEY_RIGHT = bios_extended(0x4D);  // 333
constexpr uint16_t BIOS_KEY_END = bios_extended(0x4F);    // 335
constexpr uint16_t BIOS_KEY_DOWN = bios_extended(0x50);   // 336
constexpr uint16_t BIOS_KEY_PGDN = bios_extended(0x51);   // 337
constexpr uint16_t BIOS_KEY_INS = bios_extended(0x52);    // 338
constexpr uint16_t BIOS_KEY_DEL = bios_extended(0x53);    // 339

constexpr uint16_t BIOS_KEY_CTRL_LEFT = bios_extended(0x73);   // 371
constexpr uint16_t BIOS_KEY_CTRL_RIGHT = bios_extended(0x74);  // 372
constexpr uint16_t BIOS_KEY_CTRL_END = bios_extended(0x75);    // 373
constexpr uint16_t BIOS_KEY_CTRL_PGDN = bios_extended(0x76);   // 374
constexpr uint16_t BIOS_KEY_CTRL_HOME = bios_extended(0x77);   // 375
constexpr uint16_t BIOS_KEY_CTRL_PGUP = bios_extended(0x84);   // 388
constexpr uint16_t BIOS_KEY_CTRL_UP = bios_extended(0x8D);     // 397
constexpr uint16_t BIOS_KEY_CTRL_DOWN = bios_extended(0x91);   // 401
constexpr uint16_t BIOS_KEY_CTRL_INS = bios_extended(0x92);
constexpr uint16_t BIOS_KEY_CTRL_DEL = bios_extended(0x93);

constexpr uint16_t BIOS_KEY_ALT_HOME = bios_extended(0x97);
constexpr uint16_t BIOS_KEY_ALT_UP = bios_extended(0x98);
constexpr uint16_t BIOS_KEY_ALT_PGUP = bios_extended(0x99);
constexpr uint16_t BIOS_KEY_ALT_LEFT = bios_extended(0x9B);
constexpr uint16_t BIOS_KEY_ALT_RIGHT = bios_extended(0x9D);
constexpr uint16_t BIOS_KEY_ALT_END = bios_extended(0x9F);
constexpr uint16_t BIOS_KEY_ALT_DOWN = bios_extended(0xA0);
constexpr uint16_t BIOS_KEY_ALT_PGDN = bios_extended(0xA1);
constexpr uint16_t BIOS_KEY_ALT_INS = bios_extended(0xA2);
constexpr uint16_t BIOS_KEY_ALT_DEL = bios_extended(0xA3);

// Function keys, n = 1..12.
constexpr uint16_t bios_key_f(int n) { return bios_extended(uint8_t(n <= 10 ? 0x3A + n : 0x85 + (n - 11))); }
constexpr uint16_t bios_key_shift_f(int n) { return bios_extended(uint8_t(n <= 10 ? 0x53 + n : 0x87 + (n - 11))); }
constexpr uint16_t bios_key_ctrl_f(int n) { return bios_extended(uint8_t(n <= 10 ? 0x5D + n : 0x89 + (n - 11))); }
constexpr uint16_t bios_key_alt_f(int n) { return bios_extended(uint8_t(n <= 10 ? 0x67 + n : 0x8B + (n - 11))); }

// Alt with a letter, a digit or one of - = [ ] ; ' ` \ , . /; 0 for any
// other character (the BIOS has no Alt code for it).
uint16_t bios_alt_key(uint8_t ch);
