// Nodes of a test as processes of their own: each runs the body at the same
// time as the others, on a copy of the test's state, and reports by its
// exit code.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

// Forks one child per node 1..count, each running body(node) and exiting 0
// when it returned true; waits for all. True when every child was started
// and exited 0.
inline bool run_nodes_at_once(int count, const std::function<bool(int)>& body)
{
    std::vector<pid_t> nodes;
    bool ok = true;
    for (int node = 1; node <= count; ++node) {
        pid_t pid = fork();
        if (pid < 0) {
            ok = false;
            break;
        }
        if (pid == 0) _exit(body(node) ? 0 : 1);
        nodes.push_back(pid);
    }
    for (pid_t pid : nodes) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    return ok;
}
