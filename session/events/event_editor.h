// The sysop's event editor: a list of the events of events.dat and a
// one-screen form per event. Every change is written at once.
#pragma once

#include "layouts/eventrec.h"

// The list editor (menu command 15 and the waiting-for-call screen).
void edit_events();
// The form: 1 when the sysop chose to save it.
int edit_event(EVENTREC& event);
// A new event: weekly on no day at 00:00 for any node, shelled, inactive,
// named "An event", last run now.
void init_event(EVENTREC& event);
// Masked input at the cursor: HH:MM (00:00..23:59) and MM/DD (a day past
// its month's end moves into the next month, as in 1990's calendar).
// False when the call ended or a redraw was asked for first.
bool input_event_time(uint16_t* hour, uint16_t* minute);
bool input_event_date(uint16_t* month, uint16_t* day);
// The menu command.
struct MENUCMD;
int event_editor_command(MENUCMD* command);
