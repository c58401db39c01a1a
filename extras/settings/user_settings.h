// The caller's settings (menu commands 300 to 379) and the name helper
// the logon uses.
#pragma once

#include <cstdint>

#include "layouts/userrec.h"

// Removes leading and trailing blanks of the text in place; returns 0.
int16_t trim_blanks(char* text);

// Changes one setting (0..79) of the record the spec names: the text before
// the first backslash is the target (empty: the current caller; "=name";
// "V": the user the message reader remembered), the text after it the
// value. Nothing is done once the call is ending, nor for a type that is not
// built (see setting_is_built). Always returns 0.
int16_t change_user_setting(const char* spec, uint16_t setting);

// 1 when change_user_setting carries out this type.
int setting_is_built(uint16_t setting);

// 1 when a line of trashcan.txt (system directory) matches the name.
int is_trashcan_name(const char* name);

// Field widths of adjust_user_number. NUMBER_U32_WRAP is the one 32-bit
// counter that wraps below 0 instead of stopping there.
inline constexpr int NUMBER_U8 = 0;
inline constexpr int NUMBER_U16 = 1;
inline constexpr int NUMBER_U32 = 2;
inline constexpr int NUMBER_U32_WRAP = 3;

// Value text: empty asks (prompt) and sets; "+k" / "-k" add or subtract k
// (0..65535); "k" sets; anything else leaves the field alone. 8-bit fields
// wrap both ways, 16-bit ones wrap up and stop at 0 down, 32-bit ones stop
// at 0 down.
void adjust_user_number(const char* value, int kind, void* field, uint16_t prompt);

// Value "0" clear, "1" set, "2" toggle; "4", "5", "6" the same and show the
// prompt's answer text; anything else asks. Returns the new value 0/1.
int set_yes_no_setting(int current, const char* value, uint16_t prompt);
