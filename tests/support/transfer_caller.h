// A caller of the real node program on 127.0.0.1 whose transfer program
// (lrzsz's rz, sz, rb, sb, rx or sx) runs behind the telnet connection, as
// a terminal program hands the line to its transfer program.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/loopback_socket.h"
#include "tests/support/real_wait.h"
#include "tests/support/telnet_options.h"
#include "tests/support/zmodem_peer.h"

inline constexpr auto STEP_DEADLINE = std::chrono::seconds(60);

// The caller's side of the telnet connection: binary both ways, the
// board's echo, no go-ahead; what the board sends is kept as text to wait
// on, and during a transfer it goes to the caller's transfer program
// instead, whose output goes back to the board (0xFF doubled).
class TELNETCALLER {
public:
    explicit TELNETCALLER(unsigned port)
        : sock(connect_local(static_cast<uint16_t>(port))),
          options([this](const unsigned char* p, size_t n) { write_all(sock, p, n); })
    {}
    ~TELNETCALLER()
    {
        if (sock >= 0) close(sock);
    }
    bool connected() const { return sock >= 0; }
    const std::string& screen() const { return seen; }

    // Waits until text has arrived after the last text waited for.
    bool expect(const std::string& text)
    {
        auto end = std::chrono::steady_clock::now() + STEP_DEADLINE;
        for (;;) {
            size_t at = seen.find(text, mark);
            if (at != std::string::npos) {
                mark = at + text.size();
                return true;
            }
            if (std::chrono::steady_clock::now() >= end || !pump(nullptr, 100)) return false;
        }
    }
    // Waits until one of the texts has arrived after the last text waited
    // for: its index (the first to arrive), -1 when none did in time.
    int expect_any(const std::vector<std::string>& texts)
    {
        auto end = std::chrono::steady_clock::now() + STEP_DEADLINE;
        for (;;) {
            int found = -1;
            size_t first = std::string::npos;
            for (size_t i = 0; i < texts.size(); ++i) {
                size_t at = seen.find(texts[i], mark);
                if (at != std::string::npos && (first == std::string::npos || at < first)) {
                    first = at;
                    found = static_cast<int>(i);
                }
            }
            if (found >= 0) {
                mark = first + texts[static_cast<size_t>(found)].size();
                return found;
            }
            if (std::chrono::steady_clock::now() >= end || !pump(nullptr, 100)) return -1;
        }
    }
    // Waits until the board closes the connection.
    bool expect_closed()
    {
        auto end = std::chrono::steady_clock::now() + STEP_DEADLINE;
        while (std::chrono::steady_clock::now() < end)
            if (!pump(nullptr, 100)) return true;
        return false;
    }
    void send(const std::string& text) { send_raw(reinterpret_cast<const unsigned char*>(text.data()), text.size()); }

    // What arrives during a transfer is kept as text to wait on as well,
    // so that what the board says as it ends is not lost.
    bool keep_transfer_text = false;

    // Runs the transfer program (argv in dir) on the connection until it
    // ends: its exit status, -1 when it did not end in time. A program
    // that is left waiting once its work is done (a single Ymodem file has
    // no end of batch) is ended when finished says so: 0 then.
    int transfer(const std::vector<std::string>& argv, const std::string& dir,
                 const std::function<bool()>& finished = nullptr)
    {
        ZMPEER p = spawn_zmodem_peer(argv, dir, dir + "/peer.err");
        if (p.pid < 0) return -1;
        peer = &p;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = -1;
        bool peer_out_open = true;
        while (std::chrono::steady_clock::now() < end) {
            if (!pump(&peer_out_open, 50)) break;
            if (finished && finished()) {
                kill(p.pid, SIGKILL);
                waitpid(p.pid, nullptr, 0);
                p.pid = -1;
                status = 0;
                break;
            }
            if (!peer_out_open) {
                int st = 0;
                if (waitpid(p.pid, &st, WNOHANG) == p.pid) {
                    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                    p.pid = -1;
                    break;
                }
            }
        }
        peer = nullptr;
        wait_zmodem_peer(p, std::chrono::seconds(5));
        if (!keep_transfer_text) mark = seen.size();
        return status;
    }

private:
    void send_raw(const unsigned char* p, size_t n)
    {
        std::vector<unsigned char> out = TELNETOPTIONS::escape(p, n);
        write_all(sock, out.data(), out.size());
    }
    static void write_all(int fd, const unsigned char* p, size_t n)
    {
        auto end = std::chrono::steady_clock::now() + STEP_DEADLINE;
        write_fd_while(fd, p, n, [end] { return std::chrono::steady_clock::now() < end; });
    }
    // One round of waiting on the connection (and the transfer program's
    // output while it runs); false once the board has closed.
    bool pump(bool* peer_out_open, int timeout_ms)
    {
        pollfd p[2] = {{sock, POLLIN, 0}, {peer != nullptr ? peer->from_peer : -1, POLLIN, 0}};
        bool with_peer = peer != nullptr && peer_out_open != nullptr && *peer_out_open;
        poll(p, with_peer ? 2 : 1, timeout_ms);
        unsigned char buf[65536];
        ssize_t n = recv(sock, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n > 0) {
            std::string data = options.decode(buf, static_cast<size_t>(n));
            if (peer != nullptr)
                write_all(peer->to_peer, reinterpret_cast<const unsigned char*>(data.data()), data.size());
            if (peer == nullptr || keep_transfer_text) seen += data;
        }
        if (with_peer && (p[1].revents & (POLLIN | POLLHUP))) {
            ssize_t m = read(peer->from_peer, buf, sizeof buf);
            if (m > 0)
                send_raw(buf, static_cast<size_t>(m));
            else if (m == 0)
                *peer_out_open = false;
        }
        return true;
    }

    int sock;
    std::string seen;
    size_t mark = 0;
    ZMPEER* peer = nullptr;
    TELNETOPTIONS options;
};
