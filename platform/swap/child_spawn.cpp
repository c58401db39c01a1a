// posix_spawn with the redirections done in the child.
#include "platform/swap/child_spawn.h"

#include "platform/host/dos_path.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child starts with default signal actions and nothing blocked, whatever
// the program set for itself.
struct SPAWNATTR {
    posix_spawnattr_t attr;
    explicit SPAWNATTR(bool own_group)
    {
        posix_spawnattr_init(&attr);
        sigset_t defaults, none;
        sigemptyset(&defaults);
        // A signal the program ignores would stay ignored across exec, so these are put back to
        // their default action explicitly.
        for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM}) sigaddset(&defaults, s);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setsigmask(&attr, &none);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (own_group) {
            // Group 0 makes the child's own pid the group id; the value counts only with the flag
            // set below.
            posix_spawnattr_setpgroup(&attr, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attr, flags);
    }
    ~SPAWNATTR() { posix_spawnattr_destroy(&attr); }
};

struct FILEACTIONS {
    posix_spawn_file_actions_t fa;
    FILEACTIONS() { posix_spawn_file_actions_init(&fa); }
    ~FILEACTIONS() { posix_spawn_file_actions_destroy(&fa); }
};

// Queues at most one action for target and returns 0 or an errno value. Nothing is opened here:
// the actions run in the child, in the order they were queued.
int add_stream(posix_spawn_file_actions_t* fa, int target, int fd, const char* dos_path, int flags)
{
    if (dos_path) {
        char host[HOST_PATH_MAX];
        if (dos_to_host_path(dos_path, host, sizeof host) != 0) return errno ? errno : EINVAL;
        return posix_spawn_file_actions_addopen(fa, target, host, flags, DATA_FILE_MODE);
    }
    // A descriptor already in its place, such as stdout_fd 1, needs no action.
    if (fd >= 0 && fd != target) return posix_spawn_file_actions_adddup2(fa, fd, target);
    return 0;
}

// The order matters: stdout is queued before stderr, which may copy descriptor 1, and the change
// of directory comes last, so a relative stream path is still opened from the parent's directory.
int build_actions(posix_spawn_file_actions_t* fa, const SWAPCHILD* c)
{
    int out_flags = O_WRONLY | O_CREAT | (c->append_output ? O_APPEND : O_TRUNC);
    int r = add_stream(fa, 0, c->stdin_fd, c->stdin_path, O_RDONLY);
    if (r == 0) r = add_stream(fa, 1, c->stdout_fd, c->stdout_path, out_flags);
    // Opening one file twice would give two write positions, and the streams would overwrite each
    // other's text; a duplicate shares the position.
    if (r == 0 && c->stderr_path && c->stdout_path && strcmp(c->stderr_path, c->stdout_path) == 0)
        r = posix_spawn_file_actions_adddup2(fa, 1, 2);
    else if (r == 0)
        r = add_stream(fa, 2, c->stderr_fd, c->stderr_path, out_flags);
    if (r == 0 && c->work_dir) {
        char host[HOST_PATH_MAX];
        if (dos_to_host_path(c->work_dir, host, sizeof host) != 0) return errno ? errno : EINVAL;
        r = posix_spawn_file_actions_addchdir_np(fa, host);
    }
    return r;
}

}  // namespace

// Reasons without a case of their own, EACCES for one, come out as 5.
int dos_start_error(int e)
{
    switch (e) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case ENOMEM:
    case EAGAIN: return 8;
    case E2BIG: return 10;
    case ENOEXEC: return 11;
    default: return 5;
    }
}

// The result starts zeroed, and started is set once posix_spawn has succeeded. The destructors
// release the actions and attributes on each return.
SPAWNRESULT spawn_and_wait(const char* host_program, const SWAPCHILD* child, char* const* envp)
{
    SPAWNRESULT res{};
    FILEACTIONS actions;
    SPAWNATTR attr(child->own_group != 0);
    int r = build_actions(&actions.fa, child);
    pid_t pid = -1;
    if (r == 0)
        r = posix_spawn(&pid, host_program, &actions.fa, &attr.attr, const_cast<char* const*>(child->argv), envp);
    if (r != 0) {
        res.host_errno = r;
        res.dos_error = dos_start_error(r);
        return res;
    }
    res.started = 1;
    // If the callback reaped the child, the wait below would fail and the child would be reported
    // as killed.
    if (child->watch) child->watch(pid, child->watch_ctx);
    int status = 0;
    // A signal caught by this program must not end the wait, or the caller would go on while the
    // child still runs. With any other error the true status is lost and SIGKILL stands in for it.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            res.signal = SIGKILL;
            return res;
        }
    }
    if (WIFEXITED(status))
        res.exit_code = WEXITSTATUS(status);
    else
        res.signal = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    return res;
}
