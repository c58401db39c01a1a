// What the setting files share: the record being changed and the prompts.
#pragma once

#include <cstdint>

#include "session/userrec.h"

struct SETTINGTARGET {
    USERREC* rec;       // the record being changed
    long index;         // its record index, -1 when it has none
    bool current;       // the session's own copy (the caller)
    bool has_value;     // the spec held a backslash
    const char* value;  // the text after the backslash ("" without one)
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
void set_screen_lines(SETTINGTARGET& t);
