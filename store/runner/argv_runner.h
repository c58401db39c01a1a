// Outside programs that need no caller's line (archivers, scanners): one
// argv, no shell, the streams and limits of CHILDRUN set in the child only.
#pragma once

// How run_argv starts a child: host paths; a null stream is /dev/null.
struct CHILDRUN {
    const char* work_dir;  // its current directory (null: the node's own)
    const char* output;    // standard output and error, created or emptied
    const char* input;     // standard input
    long long file_cap;    // no file it writes may grow past this many bytes (0: no cap)
    int cpu_seconds;       // processor time it may use (0: no limit)
};

// run_argv's results besides the exit code.
inline constexpr int CHILD_NOT_STARTED = -1;
inline constexpr int CHILD_KILLED = -2;
inline constexpr int CHILD_OVER_CAP = -3;

int run_argv_program(const char* const* argv, const CHILDRUN* run);
