#include "session/providers/events.h"

#include "session/paths/not_available.h"

namespace {

void nothing_due(int) {}
// Mode 0: a logon window is open now; mode 1: the caller passes it.
int window_open(int mode) { return mode == 0 ? 0 : 1; }
void nothing() {}
// Leaves *start unwritten, so callers may read it only after -2.
int no_mailer(int32_t*) { return -1; }
void no_editor() { report_not_available("The event editor"); }

constexpr EVENTS NOT_BUILT = {
    .run_due_events = nothing_due,
    .check_logon_events = window_open,
    .run_logoff_events = nothing,
    .clear_down_marks = nothing,
    .edit_events = no_editor,
    .run_mailer = no_mailer,
};

EVENTS installed = NOT_BUILT;

}  // namespace

const EVENTS EVENTS_NOT_BUILT = NOT_BUILT;

const EVENTS& events() { return installed; }
void install_events(const EVENTS& table) { installed = table; }
