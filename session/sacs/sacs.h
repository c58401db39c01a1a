// Security expressions (SACS): the one evaluator of every access condition.
// The text is read once from left to right; each condition becomes T (true),
// F (false) or A (would ask the caller, counts as true) and the reduced text
// of T F A ' & | ( ) ! is then evaluated. | binds tighter than & (an
// operand right after an operand is an implied &), so "a|b&c|d" means
// (a or b) and (c or d). Every failure refuses (0) after one error-log line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/userrec.h"

// Groups nested deeper than this refuse the whole expression.
inline constexpr int SACS_MAX_DEPTH = 32;

// 1 granted, 0 refused; an empty text is granted. Tests the session user.
int sacs_test(const char* sacs, int allow_input);
int sacs_test_user(const char* sacs, const USERREC* user, int allow_input);
// The evaluator. With end given, a ':' ends the expression and *end gets
// the position after it (null when the text has none); without end a ':'
// is an illegal character.
int sacs_evaluate(const char* sacs, const USERREC* user, int allow_input, const char** end);
// The reduced text alone (also the formula of the boolean text search).
int sacs_eval_reduced(const char* reduced);

int is_cosysop();

// The result of the most recent evaluation (condition L).
int sacs_last_result();
void set_sacs_last_result(int result);

// posts / calls x 100 of the user (both one higher when either is 0),
// truncated, at most 65535.
uint16_t calc_post_ratio(const USERREC* user);
