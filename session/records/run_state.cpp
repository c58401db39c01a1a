/*
 * Gives its callers one current RUNSTATE through a switchable pointer. A built-in record stands
 * behind it, so run_state() never meets a null pointer.
 */
#include "session/runstate.h"

#include <cstring>

namespace {

RUNSTATE program_state{};
RUNSTATE* current_state = &program_state;

}  // namespace

RUNSTATE& run_state() {
    return *current_state;
}

// Returns the replaced pointer so that a caller can put it back later.
RUNSTATE* set_run_state(RUNSTATE* state) {
    RUNSTATE* previous = current_state;
    current_state = state ? state : &program_state;
    return previous;
}

void init_run_state(RUNSTATE& state) {
    memset(&state, 0, sizeof state);
    // These markers must follow the memset, which would overwrite them.
    state.session.record_index = NO_USER_INDEX;
    state.session.event_time = EVENT_TIME_NONE;
    state.runopts.end_time = END_TIME_NONE;
}
