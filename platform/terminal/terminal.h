#pragma once
// The terminal of one call as the rest of the program sees it: output in the
// caller's terminal language (plain, ANSI, Avatar) mirrored in the local
// terminal window, keys from the caller's line or the local keyboard, the
// inactivity time-out and the carrier watch, and line input.

#include <cstdint>

#include "platform/terminal/remote_keys.h"

// Key code of a wait a timed callback ended with 0, and the mark of a local key.
constexpr uint16_t KEY_LOCAL = 0x200;
// get_key after the end of the call.
constexpr uint16_t KEY_CALL_ENDED = 0xFFFF;
// wait_event result of the line watch: a byte from the caller waits.
constexpr int EVT_CALLER_BYTE = 65516;
// poll_node_queue's answer while the caller is in a chat room.
constexpr int EVT_ROOM_MESSAGE = 2050;

constexpr int TYPE_AHEAD_SIZE = 128;

// One key pushed back (0 = none).
extern uint16_t pushed_key;
// Stacked answers handed out before any key; a comma ends one answer.
extern char type_ahead[TYPE_AHEAD_SIZE];

// ---- output ----------------------------------------------------------------
int out_char(uint8_t c);
int out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void set_attr(uint16_t attr);
void clear_eol();
void goto_xy(unsigned column, unsigned row);
void clear_screen();
int check_carrier();
void fossil_send_break();

// ---- keys ------------------------------------------------------------------
void start_call_watch();
int is_key_waiting();
// As is_key_waiting, but the node's own keyboard does not count: what the
// caller has typed ahead (forms drop it before a question; the sysop's keys
// at the console are not line noise).
int caller_key_waiting();
void unget_key(uint16_t key);
uint16_t get_key(int poll);
uint16_t wait_key();
uint8_t get_char();
// While seconds is above 0, a wait for the caller's key ends the call after
// that many seconds instead of the configured inactivity minutes (the
// short limit of the questions before a caller is logged on). 0 puts the
// configured time-out back. Returns the value it replaces.
int set_short_input_timeout(int seconds);

// ---- line input ------------------------------------------------------------
char* input_line(char* buffer, int16_t length);
char* input_password(char* buffer, uint16_t length);
int input_scanf(const char* format, ...) __attribute__((format(scanf, 1, 2)));

// ---- the timed callbacks of the terminal window ------------------------------
int watch_caller_line();
int watch_events_and_queue();
int input_timed_out();
int end_wait_now();

// Where the key decoder reads the caller's bytes: the FOSSIL layer, with
// pauses on the host clock. Tests may point it elsewhere.
extern REMOTELINE remote_line;
extern REMOTEKEYSTATE remote_key_state;
