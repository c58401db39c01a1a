// Preparing SESSION for the next call.
#pragma once

#include <cstdint>

#include "layouts/session.h"

// What the reset needs from other layers. A null member keeps the default
// given beside it; the owning layers install theirs at start-up.
struct SESSIONRESETHOOKS {
    // Empty the type-ahead stack of line input. Default: nothing.
    void (*clear_type_ahead)();
    // Reset the call limits (read_limits of the logon). Default:
    // reset_limit_defaults, which is all read_limits does while waiting.
    void (*read_limits)();
    // Paging of the output engine (set_page_length). Default: nothing.
    void (*set_page_length)(int lines, int more_prompt);
    // Clear the output state (restore_output_state with none). Default:
    // nothing.
    void (*clear_output_state)();
};

// Installs hooks (null members keep their defaults); null restores all.
void set_session_reset_hooks(const SESSIONRESETHOOKS* hooks);

// Prepares SESSION of the run state for the next call: caller input and
// output off, plain text, no user, connect code 50, the configured port rate,
// per-call bits, variables and flags cleared. Menu name, areas, event time,
// logon SACS and the sysop-next, quit, event-down bits carry over.
void reset_session();

// The limit defaults before limits.ctl is read: ratios 0, limits -1, the
// default of 20 minutes in time_limit; below activity 7 (no logon under way)
// the per-call counters are cleared too.
void reset_limit_defaults(SESSION& s, int16_t activity);
