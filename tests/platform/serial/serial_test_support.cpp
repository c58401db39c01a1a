/*
 * Keeps the FOSSIL service moving while a test waits, and starts child processes on descriptors
 * the test holds. The pump loop checks the condition, waits in poll, runs the service and collects
 * input, in that order, so a condition already true costs no wait. The callers of the spawn
 * functions must close the descriptors and reap the child.
 */
#include "tests/platform/serial/serial_test_support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/serial/fossil.h"

namespace {

bool past(std::chrono::steady_clock::time_point deadline) { return std::chrono::steady_clock::now() > deadline; }

}  // namespace

bool pump_fossil_until(std::string* got, const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (past(deadline)) return false;
        HOSTWAIT w{-1, 0, -1};
        fossil_prepare_wait(&w);
        // The added 10 ms limit matters because a condition may depend on something other than the
        // driver's descriptor, which poll would not notice.
        merge_wait_timeout(&w, 10);
        pollfd p{w.fd, w.events, 0};
        poll(&p, w.fd >= 0 ? 1 : 0, w.timeout_ms);
        fossil_service();
        // Without a collector the input stays in the receive buffer for the test to read.
        if (got != nullptr) {
            uint8_t buf[4096];
            uint16_t n = fossil_read_block(buf, sizeof buf);
            got->append(reinterpret_cast<char*>(buf), n);
        }
    }
    return true;
}

bool pump_until(const std::function<bool()>& done) { return pump_fossil_until(nullptr, done); }

std::string printable(const std::string& bytes)
{
    std::string out;
    // With a signed char, 0xFF would widen to a negative int and print as FFFFFFFF instead of FF.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        }
    }
    return out;
}

pid_t spawn_on_pipes(const char* const* argv, int* to_child, int* from_child)
{
    int in[2];
    int out[2];
    // Close-on-exec removes the child's spare pipe ends; the dup2 copies do not inherit the flag
    // and stay open. Otherwise the child would hold its own input open and never see its end.
    if (pipe2(in, O_CLOEXEC) != 0) return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        execvp(argv[0], const_cast<char* const*>(argv));
        // Leaves without running exit handlers or flushing buffers copied from the parent.
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    *to_child = in[1];
    *from_child = out[0];
    return pid;
}

// Stops when read gives 0 or fails, so an empty non-blocking pipe ends it, while a blocking one
// would hold the caller up.
void read_pipe(int fd, std::string* into)
{
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) into->append(buf, static_cast<size_t>(n));
}

pid_t spawn_cat(int* parent_end)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(sv[1], 0);
        dup2(sv[1], 1);
        execlp("cat", "cat", static_cast<char*>(nullptr));
        _exit(127);
    }
    // While this copy is open, the parent would not see end of file after cat exits.
    close(sv[1]);
    fcntl(sv[0], F_SETFL, O_NONBLOCK);
    *parent_end = sv[0];
    return pid;
}
