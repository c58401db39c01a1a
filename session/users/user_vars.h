// Session flags F1..F32 and the numeric variables of the session (20 bytes
// in SESSION.vars) and of the user record (40 bytes in USERREC.vars), seen
// as bytes C1..C60, words I1..I30 and longs 1..15:
//   C1..C20 = session bytes 0..19,  C21..C60 = user bytes 0..39
//   I1..I10 = session words 0..9,   I11..I30 = user words 0..19
//   1..5    = session longs 0..4,   6..15    = user longs 0..9
// A name is [C|I][S]d[d] (case ignored); S makes the name signed, which
// matters for arithmetic, comparison, printing and input, not for storage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/userrec.h"

// Kind bits of a variable name; neither size bit means a long.
inline constexpr int VARKIND_BYTE = 1;
inline constexpr int VARKIND_WORD = 2;
inline constexpr int VARKIND_SIGNED = 4;

// text[*pos] starts a name; *pos moves past it. Kind bits, or -1 for an
// invalid name (number below 1 or above the kind's last).
int parse_var_name(const char* text, size_t* pos, int* number);
// Reads the variable named at text[*pos] (user area of the session user).
// Bytes and words come without sign extension. Kind, or -1.
int get_var(const char* text, size_t* pos, int32_t* value);
int get_var_of(const USERREC* user, const char* text, size_t* pos, int32_t* value);
// Stores the low 8, 16 or 32 bits of value.
void set_var(int number, int kind, int32_t value);
// Digits after an F at text[*pos] ("F12"): flag index 0..31 (below 1 is
// F1, above 32 is F32); *pos ends on the first non-digit.
int parse_flag_number(const char* text, size_t* pos);
int test_session_flag(int index);
void set_session_flag(int index, int on);

// The SACS condition @ with text[*pos] on the '@'; *pos is left on the last
// character used. 1 or 0.
int test_var_condition(const char* text, size_t* pos);
int test_var_condition_of(const USERREC* user, const char* text, size_t* pos);

// Menu command 200 and 202.
void assign_var(const char* data);
void input_var(const char* data);

// Display code v: text[*pos] is the first character after the 'v'; the
// value (or the chosen text of an F n code) goes to out (size bytes); *pos
// ends on the last character of the code.
void format_var(const char* text, size_t* pos, char* out, size_t size);

// Random numbers 0..32767 of the R operand and the SACS # condition. Tests
// install their own source; null restores rand().
void set_random_source(int (*source)());
int random_32767();
