// Running outside programs: doors, shells, batch hooks, archivers and
// external protocols all run through the one runner, which hands the
// caller's line and the session over and reads them back. The runner
// installs its table once at start-up; until it is built
// PROGRAMRUNNER_NOT_BUILT says so (one line to the caller, one to the caller
// log) and nothing runs.
#pragma once

#include "store/runner/argv_runner.h"

struct PROGRAMRUNNER {
    // Runs a command line with run flags (RUNF_*): the child's errorlevel,
    // negative when it did not run. Not built: not available, -1.
    int (*run_command)(const char* command, int flags);
    // Runs one program by its argv (argv[0] found as DOS finds programs,
    // then on PATH; no shell, no word read again), without the caller's
    // line. The exit code, or CHILD_NOT_STARTED, CHILD_KILLED (a signal
    // ended it), CHILD_OVER_CAP (it wrote past file_cap or used up its
    // processor time). Not built: not available, CHILD_NOT_STARTED.
    int (*run_argv)(const char* const* argv, const CHILDRUN* run);
};

// The members by name, in order (the list of what is not built yet).
inline constexpr const char* PROGRAMRUNNER_MEMBERS[] = {"run_command", "run_argv"};
static_assert(sizeof(PROGRAMRUNNER) ==
              sizeof PROGRAMRUNNER_MEMBERS / sizeof PROGRAMRUNNER_MEMBERS[0] * sizeof(void (*)()));

extern const PROGRAMRUNNER PROGRAMRUNNER_NOT_BUILT;

const PROGRAMRUNNER& program_runner();
// Replaces the whole table.
void install_program_runner(const PROGRAMRUNNER& table);
