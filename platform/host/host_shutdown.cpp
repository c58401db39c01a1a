/*
 * Turns termination signals into a flag plus a byte in a non-blocking pipe, so both code that
 * checks the flag and a loop sleeping in poll() learn of the request. The signal handler and
 * request_shutdown share one path, note_request.
 */
#include "platform/host/host_shutdown.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t requested = 0;
int wake_pipe[2] = {-1, -1};

void note_request(int sig)
{
    if (requested) {
        // Asked twice: the orderly end did not come fast enough.
        signal(sig, SIG_DFL);
        // The signal is blocked while its handler runs, so the default action strikes on return.
        raise(sig);
        return;
    }
    requested = 1;
    // The interrupted code may be about to read errno, which write can change.
    int saved = errno;
    if (wake_pipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(wake_pipe[1], &byte, 1);
        (void)ignored;  // a full pipe is already readable
    }
    errno = saved;
}

void open_wake_pipe()
{
    // Repeated installs keep the same descriptors, so one already being polled stays valid.
    if (wake_pipe[0] >= 0) return;
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
}

void take(int sig)
{
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_handler = note_request;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void install_shutdown_signals()
{
    open_wake_pipe();
    take(SIGTERM);
    take(SIGHUP);
}

int shutdown_requested() { return requested ? 1 : 0; }

int shutdown_wake_fd() { return wake_pipe[0]; }

void drain_shutdown_wake()
{
    if (wake_pipe[0] < 0) return;
    char buffer[64];
    while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {}
}

void request_shutdown()
{
    open_wake_pipe();
    // Without this test a second call would raise SIGTERM with its default action and end the
    // process.
    if (!requested) note_request(SIGTERM);
}

void clear_shutdown_request()
{
    requested = 0;
    drain_shutdown_wake();
}
