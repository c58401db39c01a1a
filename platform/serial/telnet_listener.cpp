// The listening socket of a telnet port and its group of nodes.
//
// Every node on one address and port holds the same listening socket (one
// open file description, so one accept queue).  The first node binds it;
// a node that comes later gets a copy from one already there, over a unix
// socket in the abstract namespace named after the address and port, which
// one holder of the socket serves at a time.  A connection waits in the
// queue until a node that waits for a call takes it; a node leaving takes
// nothing with it, and the queue lasts while any node holds the socket.
// Only a process of the same user is given the socket or trusted to give it.

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/host/poll_memo.h"
#include "platform/serial/telnet_internal.h"

namespace {

// Callers that may queue for a node; a queue of this length is only full
// when far more callers arrive at once than a board has nodes.
constexpr int LISTEN_BACKLOG = 64;
// A node that finds the port bound but nobody handing out the socket (the
// node that handed it out just ended) asks again for this long: another
// holder takes over handing it out within a second or so.
constexpr int64_t JOIN_WAIT_MS = 8000;
constexpr int JOIN_RETRY_MS = 100;
constexpr int HANDOVER_WAIT_MS = 1500;
// How often a holder that does not hand out the socket tries to take that
// role over (it is free only after the node that had it ended). With a
// watch on the node that has the role, the try waits for that node to give
// it up, and this is how often a busy line checks the watch.
constexpr uint64_t CLAIM_INTERVAL_MS = 1000;

// How often the node that hands out the socket looks for nodes asking for
// it: every look is an accept that nearly always finds nobody, and the line
// is ticked at every key and block of output. Well inside HANDOVER_WAIT_MS.
constexpr uint64_t SERVE_INTERVAL_MS = 100;

// The groups of this process: a second line on a port this process already
// holds shares the socket without asking anybody.
std::vector<PORTGROUP*> groups;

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

bool same_address(const sockaddr_storage* a, const sockaddr_storage* b)
{
    if (a->ss_family != b->ss_family) return false;
    if (a->ss_family == AF_INET)
        return std::memcmp(&reinterpret_cast<const sockaddr_in*>(a)->sin_addr,
                           &reinterpret_cast<const sockaddr_in*>(b)->sin_addr, sizeof(in_addr)) == 0;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr)) == 0;
}

// -1 with errno from bind (EADDRINUSE: some process holds the port).
int bind_listener(const sockaddr_storage* sa, socklen_t len)
{
    int fd = socket(sa->ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(sa), len) != 0 || listen(fd, LISTEN_BACKLOG) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// A socket we were handed must be what we asked for: a TCP listener on the
// address and port.
bool is_listener_for(int fd, const sockaddr_storage* want)
{
    int accepting = 0;
    int type = 0;
    socklen_t n = sizeof accepting;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &n) != 0 || accepting != 1) return false;
    n = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &n) != 0 || type != SOCK_STREAM) return false;
    sockaddr_storage got{};
    socklen_t len = sizeof got;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&got), &len) != 0) return false;
    return same_address(&got, want) && port_of(&got) == port_of(want);
}

bool peer_is_same_user(int fd)
{
    ucred cred{};
    socklen_t n = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &n) == 0 && cred.uid == geteuid();
}

// The names of a group in the abstract namespace: where the socket is
// handed out, and the watch socket of the node that does it.
constexpr char RENDEZVOUS_NAME[] = "velnor-telnet";
constexpr char WATCH_NAME[] = "velnor-telnet-watch";

socklen_t group_address(const char* address, uint16_t port, const char* name, sockaddr_un* sun)
{
    std::memset(sun, 0, sizeof *sun);
    sun->sun_family = AF_UNIX;
    // sun_path[0] stays NUL: the abstract namespace, which needs no file and
    // vanishes with the last process that holds the name.
    int n = std::snprintf(sun->sun_path + 1, sizeof sun->sun_path - 1, "%s/%s/%u", name, address, unsigned(port));
    size_t used = std::min(static_cast<size_t>(n), sizeof sun->sun_path - 2) + 1;
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + used);
}

// A listening unix socket on the group's name; -1 when the name is taken.
int bind_group_name(const PORTGROUP* g, const char* name, int backlog)
{
    sockaddr_un sun;
    socklen_t len = group_address(g->address, g->port, name, &sun);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sun), len) != 0 || listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The socket from the node that hands it out: -1 when no node does now.
int ask_for_listener(const char* address, uint16_t port, const sockaddr_storage* want)
{
    sockaddr_un sun;
    socklen_t len = group_address(address, port, RENDEZVOUS_NAME, &sun);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&sun), len) != 0 || !peer_is_same_user(fd)) {
        close(fd);
        return -1;
    }
    int got = -1;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, HANDOVER_WAIT_MS) == 1) {
        char byte = 0;
        iovec io{&byte, 1};
        alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))];
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = space;
        msg.msg_controllen = sizeof space;
        if (recvmsg(fd, &msg, MSG_CMSG_CLOEXEC) == 1 && !(msg.msg_flags & MSG_CTRUNC)) {
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            if (c != nullptr && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
                c->cmsg_len == CMSG_LEN(sizeof(int)))
                std::memcpy(&got, CMSG_DATA(c), sizeof got);
        }
    }
    close(fd);
    if (got >= 0 && !is_listener_for(got, want)) {
        close(got);
        got = -1;
    }
    return got;
}

void hand_over(int listen_fd, int client)
{
    if (!peer_is_same_user(client)) return;
    char byte = 'L';
    iovec io{&byte, 1};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = space;
    msg.msg_controllen = sizeof space;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &listen_fd, sizeof listen_fd);
    // A node that asked and left already is no loss.
    (void)sendmsg(client, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
}

bool serves_here(const PORTGROUP* g)
{
    for (const PORTGROUP* other : groups)
        if (other->rendezvous_fd >= 0 && other->port == g->port && std::strcmp(other->address, g->address) == 0)
            return true;
    return false;
}

// The watch socket is bound after the rendezvous.
void claim_rendezvous(PORTGROUP* g)
{
    if (g->rendezvous_fd >= 0 || serves_here(g)) return;
    g->rendezvous_fd = bind_group_name(g, RENDEZVOUS_NAME, LISTEN_BACKLOG);
    if (g->rendezvous_fd >= 0) g->watch_fd = bind_group_name(g, WATCH_NAME, SOMAXCONN);
}

// Every node that joins has left a connection on the watch socket (or
// left one behind when it ended): the ones that have gone are dropped, the
// new ones taken and kept, so neither the queue nor the list grows with
// the nodes that come and go. Only a join calls for it.
void keep_watchers(PORTGROUP* g)
{
    std::vector<pollfd> looks;
    for (int fd : g->watchers) looks.push_back(pollfd{fd, POLLIN, 0});
    if (!looks.empty() && poll(looks.data(), looks.size(), 0) > 0) {
        g->watchers.clear();
        for (const pollfd& p : looks) {
            if (p.revents != 0)
                close(p.fd);
            else
                g->watchers.push_back(p.fd);
        }
    }
    for (int n = 0; n < SOMAXCONN && g->watch_fd >= 0; n++) {
        int fd = accept4(g->watch_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        // Another user's process is no holder: it is not kept.
        if (peer_is_same_user(fd))
            g->watchers.push_back(fd);
        else
            close(fd);
    }
}

void drop_watchers(PORTGROUP* g)
{
    for (int fd : g->watchers) close(fd);
    g->watchers.clear();
}

// A connection to the holder's watch socket, never written to: it turns
// readable (the end of the stream) when the holder gives the role up or
// ends. -1 when there is none to be had (nobody has the role or
// it is this process).
int open_holder_fd(const PORTGROUP* g)
{
    if (serves_here(g)) return -1;
    sockaddr_un sun;
    socklen_t len = group_address(g->address, g->port, WATCH_NAME, &sun);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&sun), len) != 0 || !peer_is_same_user(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

void drop_holder_fd(PORTGROUP* g)
{
    if (g->holder_fd < 0) return;
    forget_sleep_poll();
    close(g->holder_fd);
    g->holder_fd = -1;
}

bool holder_let_go(const PORTGROUP* g)
{
    pollfd p{g->holder_fd, POLLIN, 0};
    return poll(&p, 1, 0) != 0;
}

// Whether to try for the role now: when the holder's watch socket has
// closed, or (with no watch on it) once every CLAIM_INTERVAL_MS.
bool claim_due(PORTGROUP* g, uint64_t now)
{
    if (g->holder_fd >= 0) {
        if (fd_known_quiet(g->holder_fd)) return false;
        if (!fd_known_ready(g->holder_fd)) {
            if (now < g->next_claim_ms) return false;
            g->next_claim_ms = now + CLAIM_INTERVAL_MS;
            if (!holder_let_go(g)) return false;
        }
        return true;
    }
    if (now < g->next_claim_ms) return false;
    g->next_claim_ms = now + CLAIM_INTERVAL_MS;
    return true;
}

// Takes the role when it is free, else watches whoever has it.
void claim_or_watch(PORTGROUP* g)
{
    drop_holder_fd(g);
    claim_rendezvous(g);
    if (g->rendezvous_fd < 0) g->holder_fd = open_holder_fd(g);
}

int listener_held_here(const char* address, uint16_t port)
{
    for (const PORTGROUP* g : groups)
        if (g->listen_fd >= 0 && g->port == port && std::strcmp(g->address, address) == 0)
            return fcntl(g->listen_fd, F_DUPFD_CLOEXEC, 0);
    return -1;
}

int find_or_bind(const char* address, uint16_t port, const sockaddr_storage* sa, socklen_t len)
{
    int fd = listener_held_here(address, port);
    if (fd >= 0) return fd;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        fd = ask_for_listener(address, port, sa);
        if (fd >= 0) return fd;
        fd = bind_listener(sa, len);
        if (fd >= 0 || errno != EADDRINUSE) return fd;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 >= JOIN_WAIT_MS) break;
        usleep(JOIN_RETRY_MS * 1000);
    }
    errno = EADDRINUSE;
    return -1;
}

}  // namespace

int join_port_group(PORTGROUP* g, const char* address, uint16_t port)
{
    leave_port_group(g);
    sockaddr_storage sa{};
    socklen_t len = 0;
    if (!make_address(address, port, &sa, &len) || std::strlen(address) >= sizeof g->address) return -1;
    int fd = port == 0 ? bind_listener(&sa, len) : find_or_bind(address, port, &sa, len);
    if (fd < 0) return -1;
    sockaddr_storage got{};
    socklen_t got_len = sizeof got;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&got), &got_len) != 0) {
        close(fd);
        return -1;
    }
    std::strcpy(g->address, address);
    g->listen_fd = fd;
    g->port = port_of(&got);
    g->next_claim_ms = 0;
    groups.push_back(g);
    claim_or_watch(g);
    return 0;
}

void leave_port_group(PORTGROUP* g)
{
    groups.erase(std::remove(groups.begin(), groups.end(), g), groups.end());
    drop_holder_fd(g);
    // The rendezvous goes first: a holder that the watch's end wakes finds
    // the role free.
    if (g->rendezvous_fd >= 0) close(g->rendezvous_fd);
    if (g->watch_fd >= 0) close(g->watch_fd);
    drop_watchers(g);
    if (g->listen_fd >= 0) close(g->listen_fd);
    g->rendezvous_fd = -1;
    g->watch_fd = -1;
    g->listen_fd = -1;
}

void serve_port_group(PORTGROUP* g, uint64_t now)
{
    if (g->listen_fd < 0) return;
    if (g->rendezvous_fd < 0) {
        if (!claim_due(g, now)) return;
        claim_or_watch(g);
        if (g->rendezvous_fd < 0) return;
    }
    if (g->watch_fd < 0 && now >= g->next_claim_ms) {
        // The name was still held by the holder before, on its way out.
        g->next_claim_ms = now + CLAIM_INTERVAL_MS;
        g->watch_fd = bind_group_name(g, WATCH_NAME, SOMAXCONN);
    }
    // A node the idle loop's poll saw asking is served at once.
    if (now < g->next_serve_ms && !fd_known_ready(g->rendezvous_fd)) return;
    g->next_serve_ms = now + SERVE_INTERVAL_MS;
    int handed = 0;
    for (int n = 0; n < LISTEN_BACKLOG && caller_waiting(g->rendezvous_fd); n++) {
        int client = accept4(g->rendezvous_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) break;
        hand_over(g->listen_fd, client);
        close(client);
        handed++;
    }
    if (handed > 0) keep_watchers(g);
}

int port_group_watch_fd(const PORTGROUP* g)
{
    if (g->listen_fd < 0) return -1;
    return g->rendezvous_fd >= 0 ? g->rendezvous_fd : g->holder_fd;
}

int32_t port_group_timeout(const PORTGROUP* g, uint64_t now)
{
    if (g->listen_fd < 0 || (g->rendezvous_fd >= 0 && g->watch_fd >= 0) || g->holder_fd >= 0) return -1;
    return g->next_claim_ms > now ? static_cast<int32_t>(std::min<uint64_t>(g->next_claim_ms - now, CLAIM_INTERVAL_MS))
                                  : 0;
}

bool caller_waiting(int listen_fd)
{
    if (listen_fd < 0 || fd_known_quiet(listen_fd)) return false;
    pollfd p{listen_fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

int accept_caller(int listen_fd) { return accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }

void close_caller_socket(int fd)
{
    // Our side ends first, so what we sent is delivered before the close; what
    // the caller sent and we never read is taken off, because a close with
    // unread input resets the connection and the caller could lose the end
    // of our output.
    shutdown(fd, SHUT_WR);
    char sink[4096];
    for (int n = 0; n < 16 && recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; n++) {}
    close(fd);
}
