// Preparing SESSION for the next call.
#pragma once

#include <cstdint>

#include "layouts/session.h"

// Prepares SESSION of the run state for the next call: caller input and
// output off, plain text, no user, connect code 50, the configured port rate,
// per-call bits, variables and flags cleared. Menu name, areas, event time,
// logon SACS and the sysop-next, quit, event-down bits carry over.
void reset_session();

// The limit defaults before limits.ctl is read: ratios 0, limits -1, the
// default of 20 minutes in time_limit; below activity 7 (no logon under way)
// the per-call counters are cleared too.
void reset_limit_defaults(SESSION& s, int16_t activity);
