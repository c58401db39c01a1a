// A telnet caller on loopback for the benchmarks, and the node's side of the
// call through the FOSSIL layer (port 0, a telnet line with its virtual
// modem). The caller agrees to binary and says so with a 'G' once the node
// has said 'S' behind its own options, so what follows goes unframed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/telnet_line.h"

inline int connect_local(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return -1;
    return fd;
}

// The caller's side: connected and in binary, or -1.
inline int call_in_binary(uint16_t port)
{
    int fd = connect_local(port);
    if (fd < 0) return -1;
    const uint8_t agree[] = {0xFF, 0xFD, 0x00, 0xFF, 0xFB, 0x00};
    if (write(fd, agree, sizeof agree) != sizeof agree) return -1;
    uint8_t b = 0;
    while (b != 'S')
        if (read(fd, &b, 1) != 1) return -1;
    return write(fd, "G", 1) == 1 ? fd : -1;
}

// The node's side: reads the line until text came (false after 10 s).
inline bool pump_until_text(const char* text)
{
    std::string got;
    struct timespec t0, t;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    while (got.find(text) == std::string::npos) {
        clock_gettime(CLOCK_MONOTONIC, &t);
        if (t.tv_sec - t0.tv_sec > 10) return false;
        HOSTWAIT w{-1, 0, -1};
        fossil_prepare_wait(&w);
        merge_wait_timeout(&w, 50);
        pollfd p{w.fd, w.events, 0};
        poll(&p, w.fd >= 0 ? 1 : 0, w.timeout_ms);
        uint8_t buf[512];
        uint16_t n = fossil_read_block(buf, sizeof buf);
        got.append(reinterpret_cast<char*>(buf), n);
    }
    return true;
}

inline void write_all(const char* s) { fossil_write_block(s, static_cast<uint16_t>(std::strlen(s))); }

// The node answers the ringing caller and waits for its binary agreement.
inline bool answer_binary_call()
{
    if (!pump_until_text("RING")) return false;
    write_all("ATA\r");
    if (!pump_until_text("CONNECT")) return false;
    write_all("S");
    return pump_until_text("G");
}

// Port 0 on a telnet line with its modem reset: the port callers reach, or
// 0 when the line did not open.
inline uint16_t open_telnet_line()
{
    install_fossil_service(8192, 8192);
    TELNETSETTINGS t;
    default_telnet_settings(&t);
    attach_fossil_line(0, create_telnet_line(&t));
    if (fossil_init(0) != 0) return 0;
    LINE line = fossil_service_line(0);
    write_all("ATZ\r");
    if (!pump_until_text("OK")) return 0;
    return telnet_line_port(&line);
}
