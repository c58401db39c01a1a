// What the setting files share: the record being changed and the prompts.
#pragma once

#include <cstdint>

#include "layouts/userrec.h"

struct SETTINGTARGET {
    USERREC* rec;       // the record being changed
    long index;         // its record index, -1 when it has none
    bool current;       // the session's own copy (the caller)
    bool has_value;     // the spec held a backslash
    const char* value;  // the text after the backslash ("" without one)
    uint16_t type;      // the setting asked for
};

bool setting_call_ended();
// 1 argument for the prompts that the new-user procedure shows bare: null
// while registering, else a non-null empty text.
int print_setting_prompt(uint16_t n);
// Reads a line of up to max characters that holds no control bytes; a line
// that does is taken as empty.
void input_clean_line(char* buffer, int16_t max);

void set_alias(SETTINGTARGET& t);
void set_real_name(SETTINGTARGET& t);
void set_password(SETTINGTARGET& t);
void set_phone(SETTINGTARGET& t);
void set_address(SETTINGTARGET& t);
void set_birthday(SETTINGTARGET& t);
void set_last_call_date(SETTINGTARGET& t);
void set_screen_lines(SETTINGTARGET& t);
// Types of the counter, flag and small-field tables (setting_table.cpp).
bool is_table_setting(uint16_t type);
void set_table_setting(SETTINGTARGET& t);
using SETTINGFN = void (*)(SETTINGTARGET&);
// The types that reach the message base, the text stores, the user view
// and the subscription (setting_stores.cpp); null for another type.
SETTINGFN store_setting_function(uint16_t type);
// The types that clear a text store, show a resume or switch RIP graphics;
// false for another type.
bool run_store_call_setting(uint16_t type);
bool is_store_call_setting(uint16_t type);
// The types that act on the call itself, without a target; false when the
// type is not one of them.
bool run_call_setting(uint16_t type);
