// The program runner: every outside program (doors, shells, batch hooks,
// external protocols) starts here. The door gets the caller's line as its
// standard input and output through the node's relay, in a process group of
// its own; when the caller hangs up or the caller's time runs out, the
// whole group is ended and the node goes on with the call's end.
#pragma once

#include "session/dispatch/dispatch.h"

// The command line with a door name in front ("#Name"program ...), split at
// its first blank into program and arguments. The child's errorlevel, -1
// when it could not be built or run, -2 when the door is locked.
int run_command(const char* command, int run_flags);
// The same with the parts apart; extra1 and extra2 (may be null) are the
// texts of %1 and %2.
int run_program(int run_flags, const char* program, const char* arguments, const char* extra1, const char* extra2);

// Menu commands: 500 the door statistics graph, 501 running a door, 502
// removing a door's statistics.
int door_stats_command(MENUCMD* command);
int run_door_command(MENUCMD* command);
int delete_door_stat_command(MENUCMD* command);
