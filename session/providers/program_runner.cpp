/*
 * Starts with a table whose two functions report the missing feature and return a failure, so
 * callers can tell that nothing ran.
 */
#include "session/providers/program_runner.h"

#include "session/paths/not_available.h"

namespace {

int no_run(const char*, int)
{
    report_not_available("Running outside programs");
    return -1;
}

// Neither pointer is read, so the answer is the same whatever arguments come in.
int no_run_argv(const char* const*, const CHILDRUN*)
{
    report_not_available("Running outside programs");
    return CHILD_NOT_STARTED;
}

constexpr PROGRAMRUNNER NOT_BUILT = {
    .run_command = no_run,
    .run_argv = no_run_argv,
};

PROGRAMRUNNER installed = NOT_BUILT;

}  // namespace

const PROGRAMRUNNER PROGRAMRUNNER_NOT_BUILT = NOT_BUILT;

const PROGRAMRUNNER& program_runner() { return installed; }
void install_program_runner(const PROGRAMRUNNER& table) { installed = table; }
