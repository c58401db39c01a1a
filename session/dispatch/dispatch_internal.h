// Shared between the files of the dispatcher.
#pragma once

#include "session/dispatch/dispatch.h"

// Command 9: appends a copy of the spec, unless screens are queued and a
// show-help command already ran since the menu was entered.
void queue_help_screen(const char* spec);
// Commands 10 and 11: shows the queued screens, sets taken and shown.
// 0 when nothing was queued.
int show_help_queue();
// Command 10 for an expert or right after the screens were shown.
void mark_help_taken();
