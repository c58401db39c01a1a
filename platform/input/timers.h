// Timed callbacks hung on windows (the WINTIMER slots of WINDOW). They run
// from wait_event; times are wall-clock seconds since 1970 from the host clock.
#pragma once

#include <cstdint>

#include "platform/screen/window.h"

// Sets slot `slot` (1-based) of the window: interval in seconds (-1 keeps the
// slot's interval); start > 0 counts from now, start < 0 makes it due at once,
// 0 leaves last_run; a null callback only clears the slot's callback. A
// positive slot beyond the table grows it (new slots {null, 0, -1}); a
// negative slot acts only on a slot that exists. Returns 0, or -1 when the
// window does not exist or the table cannot grow (existing slots unchanged).
int win_set_timer(int id, int slot, int32_t interval, int start, int (*callback)());

// Frees the window's timer table.
void win_clear_timers(int id);

// Whether a slot is due at now: its callback is set and now - last_run >=
// interval, computed in signed 32 bits.
bool wintimer_due(const WINTIMER& t, int32_t now);

// Runs the due slots of every window from the topmost down, each window's
// slots in order, with last_run = now before each call. Returns the first
// result other than EVT_NONE (the walk stops there), else EVT_NONE. A
// callback may open or close windows and set timers.
int run_window_timers(int32_t now);

// The earliest second (since 1970) at which a slot with an interval above 0
// comes due; -1 when there is none. Slots with an interval of 0 or less run
// on every pass and set no time.
int64_t next_timer_second();
