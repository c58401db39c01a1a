// Display codes: the byte 1Ch (FS) and a code in any text that reaches the
// caller. Control codes act (colours, lines, paging, waits, other prompts
// and files); value codes print live values (caller data, node, dates).
//
// Values that come from callers or other systems (the alias, real name,
// address, comment, variables, quotes, area and protocol names) are printed
// as text: a code inside them never acts. Only the sysop's own texts (the
// code's literal texts, board and sysop name) may carry working codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

inline constexpr uint8_t FS_CODE = 0x1C;
// Room for the text of one value code.
inline constexpr size_t CODE_TEXT_SIZE = 256;

// The text a value code produced, and whether it may carry working codes.
struct CODETEXT {
    char text[CODE_TEXT_SIZE];
    bool trusted;
};

// The output engine's display-code call: after_fs at the code character,
// end past the text. Returns the code's last character, or after_fs - 1
// when no code starts there.
const char* run_display_code(const char* after_fs, const char* end);

// A value code at p (NUL-terminated text): its text into out; returns the
// code's last character, or null when no value code starts at p.
const char* format_field_code(const char* p, CODETEXT* out);

// A text with every value code replaced by its text (other FS bytes kept,
// their code character following as text), to a stream or a string.
int write_display_codes(const char* text, FILE* stream);
void expand_display_codes(const char* text, char* destination, size_t size);

// Value helpers. p stands after the code; each returns the code's last
// character. With an operator (<, =, >, <=, >=) and a number the two
// '~'-ended texts that follow are chosen; without one the value is printed.
const char* format_code_u32(const char* p, uint32_t value, CODETEXT* out);
const char* format_code_u16(const char* p, uint16_t value, CODETEXT* out);
const char* format_code_i16(const char* p, int32_t value, CODETEXT* out);
const char* format_code_time(const char* p, time_t value, CODETEXT* out);
const char* select_code_text2(const char* p, bool first, CODETEXT* out);
const char* format_user_field(const char* p, CODETEXT* out);
void format_birthday(const char* mmddyyyy, char* destination, size_t size);
// Days from the date to the start of today, and from the start of today to
// the date; year 0 = the last (since) or next (until) anniversary.
int32_t days_since_date(int month, int day, int year);
int32_t days_until_date(int month, int day, int year);

// Internal to the code routines: the number after a code letter.
const char* skip_code_number(const char* p, int32_t* value, int32_t limit);
