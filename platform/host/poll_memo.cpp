#include "platform/host/poll_memo.h"

#include <ctime>

namespace {

constexpr int MEMO_MAX = 16;

struct MEMO {
    int fds[MEMO_MAX];  // descriptors polled for input that had no event
    int count;
    int ready[MEMO_MAX];  // descriptors polled for input that had input
    int ready_count;
    long long at_ns;  // real monotonic time the poll returned
};
MEMO memo = {{}, 0, {}, 0, 0};

// Real time, not the host clock: tests run a host clock that stands still.
long long real_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool listed(const int* fds, int count, int fd)
{
    for (int i = 0; i < count; ++i)
        if (fds[i] == fd) return true;
    return false;
}

// Whether what the memo holds is still fresh; a stale memo is emptied.
bool fresh()
{
    if (real_ns() - memo.at_ns < POLL_MEMO_NS) return true;
    memo.count = 0;
    memo.ready_count = 0;
    return false;
}

}  // namespace

void note_sleep_poll(const pollfd* fds, nfds_t count, int r)
{
    memo.count = 0;
    memo.ready_count = 0;
    if (r < 0) return;  // interrupted: it says nothing of the descriptors
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].fd < 0 || !(fds[i].events & POLLIN)) continue;
        if (fds[i].revents == 0 && memo.count < MEMO_MAX) memo.fds[memo.count++] = fds[i].fd;
        if ((fds[i].revents & POLLIN) && memo.ready_count < MEMO_MAX) memo.ready[memo.ready_count++] = fds[i].fd;
    }
    memo.at_ns = real_ns();
}

bool fd_known_quiet(int fd)
{
    if (memo.count == 0 || fd < 0 || !listed(memo.fds, memo.count, fd)) return false;
    return fresh();
}

bool fd_known_ready(int fd)
{
    if (memo.ready_count == 0 || fd < 0 || !listed(memo.ready, memo.ready_count, fd)) return false;
    return fresh();
}

void forget_sleep_poll()
{
    memo.count = 0;
    memo.ready_count = 0;
}
