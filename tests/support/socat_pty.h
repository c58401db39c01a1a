// A pty made by socat for tests of serial devices: the code under test
// opens the pty's link as its device, the test plays the far side on a
// socket.  Closing that socket ends socat, which hangs the pty up.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

// Starts socat with a pty linked at link_path; its other side arrives on
// the non-blocking *far_end.  socat's pid, or -1 when it could not start.
inline pid_t spawn_socat_pty(const std::string& link_path, int* far_end)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    std::string address = "pty,rawer,link=" + link_path;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(sv[1], 0);
        dup2(sv[1], 1);
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) dup2(null_fd, 2);
        execlp("socat", "socat", "-t0", address.c_str(), "STDIO", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(sv[1]);
    if (pid < 0) {
        close(sv[0]);
        return -1;
    }
    fcntl(sv[0], F_SETFL, O_NONBLOCK);
    *far_end = sv[0];
    return pid;
}
