// vl_store_runner alone: a program run by its argv, with its exit code.
#include <cstdio>

#include "store/runner/argv_runner.h"

int main()
{
    const char* ok[] = {"/bin/sh", "-c", "exit 0", nullptr};
    const char* three[] = {"/bin/sh", "-c", "exit 3", nullptr};
    CHILDRUN run = {};
    int first = run_argv_program(ok, &run);
    int second = run_argv_program(three, &run);
    if (first != 0 || second != 3) {
        std::fprintf(stderr, "run_argv_program gave %d and %d\n", first, second);
        return 1;
    }
    return 0;
}
