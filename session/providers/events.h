// Scheduled events and the front-end mailer hand-off. The scheduler
// installs its table once at start-up; until it is built EVENTS_NOT_BUILT
// answers as a board without events: nothing is due, every logon window is
// open, no mailer takes the line.
#pragma once

#include <cstdint>

struct EVENTS {
    // Runs the events that are due now, with a caller on (1) or not (0).
    // Not built: nothing is due.
    void (*run_due_events)(int caller_on);
    // Logon events: mode 0 asks whether a logon window is open now (1
    // open), mode 1 whether the caller passes it (1 passes). Not built: 0,
    // then 1.
    int (*check_logon_events)(int mode);
    // The events that run at every logoff. Not built: nothing.
    void (*run_logoff_events)();
    // Clears this node's down-in-progress marks in the events file (at
    // start-up). Not built: nothing.
    void (*clear_down_marks)();
    // The sysop's event editor. Not built: not available.
    void (*edit_events)();
    // The front-end mailer hand-off before the wait for a call: what the
    // mailer's errorlevel means; -2 outside the mailer's hours, with *start
    // the time they begin; -1 when there is no mailer.ctl. Not built: -1.
    int (*run_mailer)(int32_t* start);
};

// The members by name, in order (the list of what is not built yet).
inline constexpr const char* EVENTS_MEMBERS[] = {"run_due_events",   "check_logon_events", "run_logoff_events",
                                                 "clear_down_marks", "edit_events",        "run_mailer"};
static_assert(sizeof(EVENTS) == sizeof EVENTS_MEMBERS / sizeof EVENTS_MEMBERS[0] * sizeof(void (*)()));

extern const EVENTS EVENTS_NOT_BUILT;

const EVENTS& events();
// Replaces the whole table.
void install_events(const EVENTS& table);
