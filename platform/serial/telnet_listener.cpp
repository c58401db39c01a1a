#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/serial/telnet_internal.h"

namespace {

constexpr int LISTEN_BACKLOG = 8;

bool make_address(const char* address, uint16_t port, sockaddr_storage* sa, socklen_t* len)
{
    std::memset(sa, 0, sizeof *sa);
    sockaddr_in* v4 = reinterpret_cast<sockaddr_in*>(sa);
    if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        *len = sizeof *v4;
        return true;
    }
    sockaddr_in6* v6 = reinterpret_cast<sockaddr_in6*>(sa);
    if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        *len = sizeof *v6;
        return true;
    }
    return false;
}

uint16_t port_of(const sockaddr_storage* sa)
{
    if (sa->ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(sa)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_port);
}

}  // namespace

int open_listener(const char* address, uint16_t port, uint16_t* bound)
{
    sockaddr_storage sa{};
    socklen_t len = 0;
    if (!make_address(address, port, &sa, &len)) return -1;
    int fd = socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 || listen(fd, LISTEN_BACKLOG) != 0) {
        close(fd);
        return -1;
    }
    socklen_t got_len = sizeof sa;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &got_len) != 0) {
        close(fd);
        return -1;
    }
    *bound = port_of(&sa);
    return fd;
}

int accept_caller(int listen_fd) { return accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }
