// The questions the access conditions put to the caller (the SACS input
// conditions IY and IW), answered by the prompt layer, which stands above
// the evaluator because prompts carry access conditions themselves. The
// prompt layer installs its table once at start-up; until then
// CALLERQUESTIONS_NOT_BUILT answers no.
#pragma once

#include <cstdint>

struct CALLERQUESTIONS {
    // Prompt n as a yes/no question (prompt_yes_no): 1 yes, 0 no, -1 when
    // the call ended. Not built: 0.
    int (*yes_no)(uint16_t n, uint16_t mode);
    // The wait prompt of that kind (pause_prompt): 1 when the caller went
    // on. Not built: 0.
    int (*pause)(int kind);
};

// The members by name, in order (the list of what is not built yet).
inline constexpr const char* CALLERQUESTIONS_MEMBERS[] = {"yes_no", "pause"};
static_assert(sizeof(CALLERQUESTIONS) ==
              sizeof CALLERQUESTIONS_MEMBERS / sizeof CALLERQUESTIONS_MEMBERS[0] * sizeof(void (*)()));

extern const CALLERQUESTIONS CALLERQUESTIONS_NOT_BUILT;

const CALLERQUESTIONS& caller_questions();
// Replaces the whole table.
void install_caller_questions(const CALLERQUESTIONS& table);
