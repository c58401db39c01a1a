// Display files in their terminal variants (.ASC, .ANS, .AVT, .RIP, .LST),
// the line printer of plain texts and message texts, and the hours window.
#pragma once

#include <cstdint>
#include <cstdio>

// display_file options: bit 80h quiet (no abort by a received byte, no
// stop choice at the page pause); bits 0-6 the kind of a name given with an
// extension (DISPF_* of session/paths/paths.h; 0 = from the extension).
inline constexpr uint16_t DISPLAY_QUIET = 0x80;
inline constexpr uint16_t DISPLAY_KIND_MASK = 0x7F;

// print_msg_text modes.
inline constexpr int16_t MSGTEXT_MESSAGE = 0;  // message colouring
inline constexpr int16_t MSGTEXT_PLAIN = 2;    // plain text the caller may stop
inline constexpr int16_t MSGTEXT_AS_SET = 3;   // plain text, output flags as the caller set them

// 0 shown (or tried), -1 no variant found (logged with error number 2).
int display_file(const char* name, uint16_t options);
void print_msg_text(FILE* stream, int16_t mode);
void show_terminal_file(const char* path, uint16_t avatar);
void show_text_file(const char* path, uint16_t no_stop);
void show_list_file(const char* path);
int time_in_window(int32_t t, int16_t h1, int16_t m1, int16_t h2, int16_t m2);
int now_in_window(int16_t h1, int16_t m1, int16_t h2, int16_t m2);

// Display codes in message texts. Off unless the sysop turns them on (and
// the configuration's "codes in messages off" bit still wins). Even when on,
// a message can neither run a command nor show a named file.
void set_message_codes_allowed(int on);
// 1 while text of a caller or a remote system is being printed: the
// command and file codes are refused then.
int printing_untrusted_text();
