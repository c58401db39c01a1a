#include "store/records/runstate.h"

#include <cstring>

#include "platform/context/run_records.h"

namespace {

// The platform reads and sets the same records.
void show_to_platform(RUNSTATE& state)
{
    install_run_records({&state.config, &state.session, &state.runopts, &state.node_number});
}

// The program's own run state, in the start-up state from its first use,
// which is also when the platform is pointed at it.
RUNSTATE& program_state()
{
    static RUNSTATE* state = [] {
        static RUNSTATE s;
        init_run_state(s);
        show_to_platform(s);
        return &s;
    }();
    return *state;
}

RUNSTATE* installed_state = nullptr;  // a test's own; null = the program's

}  // namespace

RUNSTATE& run_state() { return installed_state ? *installed_state : program_state(); }

RUNSTATE* set_run_state(RUNSTATE* state)
{
    RUNSTATE* previous = &run_state();
    installed_state = state;
    show_to_platform(run_state());
    return previous;
}

void share_run_state() { show_to_platform(run_state()); }

void init_run_state(RUNSTATE& state)
{
    memset(&state, 0, sizeof state);
    state.session.record_index = NO_USER_INDEX;
    state.session.event_time = EVENT_TIME_NONE;
    state.runopts.end_time = END_TIME_NONE;
}
