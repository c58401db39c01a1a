// Outside programs that need no caller's line (archivers, scanners): one
// argv, no shell, the streams and limits of CHILDRUN set in the child only.
#pragma once

#include "session/providers/program_runner.h"

int run_argv_program(const char* const* argv, const CHILDRUN* run);
