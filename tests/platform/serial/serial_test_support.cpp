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

bool past(std::chrono::steady_clock::time_point deadline)
{
    return std::chrono::steady_clock::now() > deadline;
}

}  // namespace

bool pump_fossil_until(std::string* got, const std::function<bool()>& done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (past(deadline))
            return false;
        HOSTWAIT w{-1, 0, -1};
        fossil_prepare_wait(&w);
        merge_wait_timeout(&w, 10);
        pollfd p{w.fd, w.events, 0};
        poll(&p, w.fd >= 0 ? 1 : 0, w.timeout_ms);
        fossil_service();
        if (got != nullptr) {
            uint8_t buf[4096];
            uint16_t n = fossil_read_block(buf, sizeof buf);
            got->append(reinterpret_cast<char*>(buf), n);
        }
    }
    return true;
}

bool pump_until(const std::function<bool()>& done)
{
    return pump_fossil_until(nullptr, done);
}

std::string printable(const std::string& bytes)
{
    std::string out;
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
