// Answering a call: the modem's connect message looked up in the connect
// table, the greeting, and the detection of the caller's terminal.
#pragma once

#include <cstdint>

// answer_call mode bit: the answer string was sent already (no ring wait).
inline constexpr int ANSWER_SENT = 0x02;

// Size of a modem line buffer; a line holds at most 79 bytes.
inline constexpr int MODEM_LINE_SIZE = 80;
inline constexpr int MODEM_LINE_MAX = 79;

// Row number a Dec. Compare match reports as connect_code.
inline constexpr uint8_t CONNECT_CODE_DECIMAL = 49;

// Results of detect_terminal.
inline constexpr int TERM_DETECT_LOST = -1;
inline constexpr int TERM_DETECT_ANSI = 4;
inline constexpr int TERM_DETECT_AVATAR = 5;

// 1 when line (CR and LF ignored anywhere) equals the decoded pattern:
// "\nnn" is the byte nnn, a backslash before a non-digit is dropped.
int match_modem_reply(const char* line, const char* pattern);

// Appends received bytes to buffer (MODEM_LINE_SIZE bytes, NUL-terminated,
// may hold bytes already). 1 a line is complete (CR, LF, or 79 bytes); 2
// the sysop pressed 'H' or wait_seconds passed.
int read_modem_line(char* buffer, int32_t wait_seconds);

// Waits for the modem's connect message. 1 connected (SESSION holds rate,
// connect_code, caller input and output and the ARQ bit), 0 not.
int answer_call(int mode);

// 0 go on to the logon, -1 the call ended.
int greet_caller();

// -1 carrier lost; 4 ANSI (with RIP when rip_version is set); 5 Avatar;
// below 4 nothing recognised.
int detect_terminal();
