// Transfer benchmarks' peers: outside programs started on a pipe pair in a
// directory of their own, and the checks around them.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

inline bool on_path(const char* program)
{
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

inline bool same_files(const std::string& a, const std::string& b)
{
    std::string cmd = "cmp -s '" + a + "' '" + b + "'";
    return system(cmd.c_str()) == 0;
}

// Starts argv in dir with the given standard input and output (standard
// error to /dev/null); -1 when it could not be forked.
inline pid_t start_peer(const std::vector<std::string>& argv, const std::string& dir, int in_fd, int out_fd)
{
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// The peer's exit status, -1 after a signal or when it was never started.
inline int finish_peer(pid_t pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An empty directory at dir (what was there is removed).
inline bool fresh_dir_at(const std::string& dir)
{
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    return system(cmd.c_str()) == 0;
}
