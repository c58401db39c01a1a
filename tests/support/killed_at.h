// Runs a step in a child process that dies by SIGKILL when it reaches a
// named fault point, to leave on disk exactly what a crash there leaves.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/host/fault_point.h"

namespace killed_at_detail {
inline const char* kill_at = nullptr;

inline void kill_here(const char* point)
{
    if (kill_at && std::strcmp(point, kill_at) == 0) raise(SIGKILL);
}
}  // namespace killed_at_detail

// True when the child died at point (a step that never reaches it exits 0).
template <typename STEP>
bool killed_at(const char* point, STEP step)
{
    pid_t pid = fork();
    if (pid == 0) {
        killed_at_detail::kill_at = point;
        set_fault_handler(killed_at_detail::kill_here);
        step();
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}
