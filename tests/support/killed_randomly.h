// Runs a step in a child process that SIGKILL ends at a moment of its own
// run: a timer in the child fires after the given microseconds, wherever
// the step then is (between two writes, in the middle of a rename, ...).
#pragma once

#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace killed_randomly_detail {
inline void kill_now(int) { raise(SIGKILL); }
}  // namespace killed_randomly_detail

// True when the child was killed, false when the step ended first.
template <typename STEP>
bool killed_after(long microseconds, STEP step)
{
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGALRM, killed_randomly_detail::kill_now);
        itimerval timer{};
        if (microseconds < 1) microseconds = 1;
        timer.it_value.tv_sec = microseconds / 1000000;
        timer.it_value.tv_usec = microseconds % 1000000;
        setitimer(ITIMER_REAL, &timer, nullptr);
        step();
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// How long the step takes in a child of its own (microseconds, from the
// child's start as killed_after counts), so the kills can be spread over
// its whole run. -1 when it could not be told.
template <typename STEP>
long step_duration(STEP step)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        auto start = std::chrono::steady_clock::now();
        step();
        long took = static_cast<long>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
        (void)!write(pipe_fds[1], &took, sizeof took);
        _exit(0);
    }
    close(pipe_fds[1]);
    long took = -1;
    if (pid < 0 || read(pipe_fds[0], &took, sizeof took) != static_cast<ssize_t>(sizeof took)) took = -1;
    close(pipe_fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return took;
}
