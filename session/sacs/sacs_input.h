// The input conditions (I...) and the co-sysop condition (SS) of the
// evaluator; internal to the SACS module.
#pragma once

#include <cstddef>

#include "layouts/userrec.h"

// text[*pos] is the 'I'. 1 true, 0 false, 2 would ask (input not allowed),
// -1 an illegal If statement (logged). *pos ends on the last character used.
int sacs_input_condition(const char* text, size_t* pos, const USERREC* user, int allow_input);

// SS: 1 when the session user is a co-sysop.
int sacs_cosysop_condition();
