// When an event of events.dat falls due. Times are seconds since 1970; the
// calendar is the local one (TZ). An occurrence is the event's hour:minute
// on a calendar day, so a day that a clock change shortens or lengthens
// still has its occurrence at that time of day.
#pragma once

#include <cstdint>
#include <ctime>

#include "layouts/eventrec.h"

// The searches for a matching day stop after this many days (eight years):
// a date that no year has, or a mask without a weekday, is never found.
inline constexpr int EVENT_SEARCH_DAYS = 8 * 366;

// The next occurrence at or after now (an event whose last_run is now
// counts from a minute later), or 0 when it has none. An every-x-days event
// that is overdue gives now.
time_t next_event_time(const EVENTREC& event, time_t now);
// The latest occurrence before now; for an every-x-days event its last_run
// when none fell due since; 0 when it has none.
time_t prev_event_time(const EVENTREC& event, time_t now);
// 1 when the event's node field is 0 or this node's number.
int event_is_for_node(uint16_t node);
// 1 when hour and minute are a time of day (0..23, 0..59).
int event_time_is_valid(const EVENTREC& event);
