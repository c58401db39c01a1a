// The run state: the program-wide records of one run of VLNR, reached from
// one place. The program uses the instance run_state() gives; tests build
// their own RUNSTATE and install it with set_run_state.
#pragma once

#include <cstdint>

#include "layouts/config.h"
#include "layouts/runopts.h"
#include "layouts/session.h"
#include "layouts/sysstat.h"

struct RUNSTATE {
    CONFIG config;
    SESSION session;
    RUNOPTS runopts;
    SYSSTAT sysstat;
    // This node's number, 0..255; 0 = the single node of a system without
    // file sharing. Fixed once the run options are parsed.
    int16_t node_number;
};

// The run state in force. Never null; the program's own instance starts in
// the start-up state of init_run_state.
RUNSTATE& run_state();

// Installs another run state (a test's own) and returns the one it replaces;
// null puts the program's own instance back.
RUNSTATE* set_run_state(RUNSTATE* state);

// Points the platform at the run state in force (the program's own, or a
// test's installed before), which it reads and sets as well.
void share_run_state();

// The start-up state: every record zeroed, no user in the session
// (record_index 0xFFFF), no run end time, node 0.
void init_run_state(RUNSTATE& state);
