/*
 * Runs one program to its end and turns its fate into a single number: the exit code, or a
 * negative CHILD_ value. The program is located before the fork, so a missing one is logged by the
 * parent. The child then sets its signals, limits, directory and streams in that order and execs,
 * while the parent waits.
 */
#include "store/runner/argv_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/host/dos_path.h"
#include "platform/swap/program_search.h"
#include "store/logs/logs.h"

namespace {

// In the child: puts path (or /dev/null) on fd. false when it cannot.
bool attach(int fd, const char* path, bool writing)
{
    int flags = writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    int f = ::open(path != nullptr ? path : "/dev/null", flags | O_CLOEXEC, 0640);
    if (f < 0) return false;
    if (::dup2(f, fd) < 0) return false;
    ::close(f);
    return true;
}

[[noreturn]] void start_child(const char* program, const char* const* argv, const CHILDRUN* run)
{
    // Ignored signals stay ignored across exec. With the default action back, a write past
    // file_cap kills the child with SIGXFSZ, which the parent reports as CHILD_OVER_CAP.
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    if (run->file_cap > 0) {
        struct rlimit lim = {static_cast<rlim_t>(run->file_cap), static_cast<rlim_t>(run->file_cap)};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(127);
    }
    if (run->cpu_seconds > 0) {
        struct rlimit lim = {static_cast<rlim_t>(run->cpu_seconds), static_cast<rlim_t>(run->cpu_seconds)};
        if (setrlimit(RLIMIT_CPU, &lim) != 0) _exit(127);
    }
    if (run->work_dir != nullptr && ::chdir(run->work_dir) != 0) _exit(127);
    // This follows the chdir, so relative input and output names are resolved in work_dir.
    // Descriptor 2 is copied from 1 once the output is in place, which sends errors to the same
    // file.
    if (!attach(0, run->input, false) || !attach(1, run->output, true) || ::dup2(1, 2) < 0) _exit(127);
    execv(program, const_cast<char* const*>(argv));
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be flushed twice.
    _exit(127);
}

}  // namespace

int run_argv_program(const char* const* argv, const CHILDRUN* run)
{
    if (argv == nullptr || argv[0] == nullptr) return CHILD_NOT_STARTED;
    CHILDRUN none{};
    if (run == nullptr) run = &none;
    char program[HOST_PATH_MAX];
    if (locate_program(argv[0], program, sizeof program) != 0) {
        log_error("Unable to find %s", argv[0]);
        return CHILD_NOT_STARTED;
    }
    pid_t pid = fork();
    if (pid < 0) {
        log_file_error(program, errno);
        return CHILD_NOT_STARTED;
    }
    if (pid == 0) start_child(program, argv, run);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return CHILD_NOT_STARTED;
    }
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGXFSZ || WTERMSIG(status) == SIGXCPU ? CHILD_OVER_CAP : CHILD_KILLED;
    int code = WEXITSTATUS(status);
    // 127 is what the child leaves when its streams, limits or directory
    // could not be set or exec failed: it never ran.
    return code == 127 ? CHILD_NOT_STARTED : code;
}
