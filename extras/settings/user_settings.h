// The caller's settings (menu commands 300 to 379) and the name helper
// the logon uses.
#pragma once

#include <cstdint>

// Removes leading and trailing blanks of the text in place; returns 0.
int16_t trim_blanks(char* text);

// Asks for one setting (0..79) and stores it in the record the spec names
// (empty: the current caller). Nothing is done until the settings layer is
// installed, nor once the call is ending.
int16_t change_user_setting(const char* spec, uint16_t setting);

using ChangeUserSettingFn = int16_t (*)(const char* spec, uint16_t setting);
// Null restores "nothing done" (result 0).
void install_change_user_setting(ChangeUserSettingFn fn);
