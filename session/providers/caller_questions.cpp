/*
 * Keeps the current question table, which starts with both answers at 0, so a condition asked
 * before installation fails instead of calling a null pointer.
 */
#include "session/providers/caller_questions.h"

namespace {

const CALLERQUESTIONS NOT_BUILT = {
    .yes_no = [](uint16_t, uint16_t) { return 0; },
    .pause = [](int) { return 0; },
};

CALLERQUESTIONS installed = NOT_BUILT;

}  // namespace

const CALLERQUESTIONS CALLERQUESTIONS_NOT_BUILT = NOT_BUILT;

const CALLERQUESTIONS& caller_questions() { return installed; }
void install_caller_questions(const CALLERQUESTIONS& table) { installed = table; }
