// The other node of a file-sharing test: a child process that opens
// something, reports through a pipe whether it got it, and keeps it open
// until the test releases it.
#pragma once

#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class HolderProcess {
public:
    HolderProcess() = default;
    HolderProcess(const HolderProcess&) = delete;
    HolderProcess& operator=(const HolderProcess&) = delete;
    ~HolderProcess()
    {
        release();
        for (int fd : {ready_[0], ready_[1], release_[0], release_[1]})
            if (fd >= 0) close(fd);
    }

    // Forks the child, which runs take() (true when its open succeeded)
    // and then holds on. False when the child could not be started.
    bool start(const std::function<bool()>& take)
    {
        if (pipe(ready_) != 0 || pipe(release_) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            char c = take() ? 'y' : 'n';
            (void)!write(ready_[1], &c, 1);
            (void)!read(release_[0], &c, 1);
            _exit(0);
        }
        return true;
    }
    // Waits for the child's report: 'y' when it got what it opened, 'n'
    // when not, 0 when no report came.
    char report()
    {
        char c = 0;
        return read(ready_[0], &c, 1) == 1 ? c : 0;
    }
    // Lets the child end and waits for it. True when the release went out.
    bool release()
    {
        if (pid_ <= 0) return false;
        bool sent = write(release_[1], "x", 1) == 1;
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return sent;
    }

private:
    pid_t pid_ = -1;
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
};
