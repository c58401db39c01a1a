/*
 * Finds out who is connected by borrowing the descriptor the line would poll and asking
 * getpeername() about it, then formats an IPv4 or IPv6 answer as text.
 */
#include "platform/serial/line_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

int line_peer_address(LINE* line, char* out, size_t size)
{
    // Emptied first, so the failure returns below leave a valid empty string behind.
    if (size) out[0] = '\0';
    if (!line || !line_present(line) || size == 0) return -1;
    // The line polls the connection's socket while a peer is on it (and
    // its listener, which has no peer, while it waits).
    HOSTWAIT wait{-1, 0, -1};
    line_prepare_wait(line, &wait, 0);
    if (wait.fd < 0) return -1;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(wait.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
    char host[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(&addr);
        if (!inet_ntop(AF_INET, &a->sin_addr, host, sizeof host)) return -1;
        std::snprintf(out, size, "%s:%u", host, unsigned(ntohs(a->sin_port)));
        return 0;
    }
    if (addr.ss_family == AF_INET6) {
        const sockaddr_in6* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        if (!inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host)) return -1;
        // The brackets keep the port's colon apart from those inside the address. A text longer
        // than size is cut, and the result is still 0.
        std::snprintf(out, size, "[%s]:%u", host, unsigned(ntohs(a->sin6_port)));
        return 0;
    }
    return -1;
}
