// Death tests of the program's end: exit_program prints its text on
// standard output, which EXPECT_EXIT does not read. Called first in the
// death test's statement, this sends the child's standard output to its
// standard error, where the matcher looks.
#pragma once

#include <cstdio>
#include <unistd.h>

inline void exit_text_to_stderr()
{
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}
