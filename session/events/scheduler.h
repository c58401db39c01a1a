// The scheduler over events.dat: what is due runs, the session's
// event_time is set to the next time that concerns it, logon windows
// decide who may log on, at-logoff events follow each call and down marks
// left by an event that never finished are cleared at start-up.
#pragma once

#include <cstdint>

#include "layouts/eventrec.h"
#include "session/events/events_file.h"

// Runs what is due, with a caller on (1: only forced events run) or not
// (0), and sets event_time of SESSION (-1 none).
void run_due_events(int caller_on);
// Runs one event (null: only logs a caller off for the run's end time).
// The events file is closed first; index is the event's record.
void run_event(const EVENTREC* event, EVENTSFILE& file, int index);
// The maintenance jobs the run text does not switch off: /NM message
// bases, /NS the users' text stores, /NE extended file descriptions.
void run_maintenance_event(const char* run);
// test 0: 1 when a logon window is open now (or none is configured);
// test 1: 1 when the caller may log on now.
int check_logon_events(int test);
// The at-logoff events whose condition the call met.
void run_logoff_events();
// Clears this node's down-in-progress marks, and brings the other nodes
// back up when there were any.
void clear_event_down_marks();
// The exit event's errorlevel: the number that starts the run text, 3
// when there is none or it lies outside 0..255.
int event_errorlevel(const char* run);
