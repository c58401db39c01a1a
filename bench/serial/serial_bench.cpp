// Throughput of the telnet line: 16 MiB sent to a loopback client through
// the FOSSIL layer in blocks, against socat sending the same file over
// loopback; then the CPU an idle connected line uses.  Prints its figures.

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/telnet_caller.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/telnet_line.h"

namespace {

// A multiple of 8, which main relies on when it fills the payload with 8-byte copies.
constexpr size_t PAYLOAD = 16u << 20;
// Block sizes tried; the target is judged at socat's own block size (8192).
constexpr uint16_t BLOCKS[] = {4096, 8192};
// Has to be one of BLOCKS, or main never finds the rate to judge and the target counts as not met.
constexpr uint16_t TARGET_BLOCK = 8192;
constexpr int RUNS = 5;  // best of, the two kinds interleaved against load changes
constexpr int IDLE_MS = 2000;

using CLOCK = std::chrono::steady_clock;

double seconds_since(CLOCK::time_point t0) { return std::chrono::duration<double>(CLOCK::now() - t0).count(); }

// The receiving side checks every byte against the payload (it has its
// own copy) with memcmp, so the check costs little next to the transport.
// For telnet it undoes the framing first: commands skipped, IAC IAC kept
// as one FF.
struct RECEIVER {
    // Borrowed, not owned: it must be set before the first byte is taken and outlive the receiver.
    const std::vector<uint8_t>* want = nullptr;
    bool telnet = false;
    // Kept between calls of take, because a telnet command may be split over two reads.
    int state = 0;  // 0 data, 1 after IAC, 2 option byte follows, 3 in SB, 4 IAC in SB
    size_t data_bytes = 0;
    bool mismatch = false;
};

void take_data(RECEIVER* r, const uint8_t* p, size_t n)
{
    // The length test comes first and keeps memcmp from reading past the end of the payload when
    // too much arrives. Once set, mismatch stays set.
    if (r->data_bytes + n > r->want->size() || std::memcmp(r->want->data() + r->data_bytes, p, n) != 0)
        r->mismatch = true;
    r->data_bytes += n;
}

void take(RECEIVER* r, const uint8_t* p, size_t n)
{
    if (!r->telnet) {
        take_data(r, p, n);
        return;
    }
    size_t i = 0;
    while (i < n) {
        if (r->state == 0) {
            // Searches for the next FF so that all data before it is compared in one piece. When
            // FF is the very first byte the run is empty and take_data changes nothing.
            const void* iac = std::memchr(p + i, 0xFF, n - i);
            size_t run = iac ? static_cast<size_t>(static_cast<const uint8_t*>(iac) - (p + i)) : n - i;
            take_data(r, p + i, run);
            i += run;
            if (iac) {
                // If the FF was the last byte of this read, the loop ends here and the next call
                // goes on in state 1.
                r->state = 1;
                i++;
            }
            continue;
        }
        uint8_t b = p[i++];
        if (r->state == 1) {
            if (b == 0xFF) take_data(r, &b, 1);
            // FF FB 00 goes through state 2, which swallows the option byte. FF FA enters a
            // subnegotiation. FF FF has just been taken as one data byte and returns to data, as
            // does any other two-byte command.
            r->state = b >= 0xFB && b != 0xFF ? 2 : b == 0xFA ? 3 : 0;
        } else if (r->state == 2) {
            r->state = 0;
        } else if (r->state == 3) {
            if (b == 0xFF) r->state = 4;
        } else {
            // Only FF F0 ends the subnegotiation; any other byte after FF, a doubled FF included,
            // stays inside it.
            r->state = b == 0xF0 ? 0 : 3;
        }
    }
}

// Both tests are needed: a stream cut short has no mismatch but too few bytes.
bool received_whole(const RECEIVER* r) { return !r->mismatch && r->data_bytes == r->want->size(); }

// Returns at the end of the stream and on a read error alike; received_whole then tells whether
// everything came.
void receive_all(int fd, RECEIVER* r)
{
    std::vector<uint8_t> buf(1 << 16);
    for (;;) {
        ssize_t n = read(fd, buf.data(), buf.size());
        if (n > 0) {
            take(r, buf.data(), static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

int listen_local(uint16_t* port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    // The port in sa is still 0, so bind lets the kernel choose a free one and getsockname reads
    // it back for the caller.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return -1;
    *port = ntohs(sa.sin_port);
    return fd;
}

// socat sends the file to our plain receiver.  Returns MiB/s, 0 on failure.
double run_baseline(const std::string& path, const std::vector<uint8_t>& data)
{
    uint16_t port = 0;
    int lfd = listen_local(&port);
    if (lfd < 0) return 0;
    std::string src = "OPEN:" + path;
    std::string dst = "TCP:127.0.0.1:" + std::to_string(port);
    // Started before the fork, so the baseline includes socat's start-up. The socket is already
    // listening, so socat can connect before accept4 is reached.
    auto t0 = CLOCK::now();
    pid_t pid = fork();
    if (pid == 0) {
        execlp("socat", "socat", "-u", src.c_str(), dst.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    RECEIVER r;
    r.want = &data;
    if (fd >= 0) receive_all(fd, &r);
    double secs = seconds_since(t0);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
    close(lfd);
    // A damaged or short transfer scores 0, which the maximum in main passes over.
    if (!received_whole(&r)) return 0;
    return static_cast<double>(PAYLOAD) / (1 << 20) / secs;
}

// The receiving client: agrees to binary, then reads until the node hangs up.
// Its report is the data count and 1 when every byte matched.
pid_t spawn_client(uint16_t port, const std::vector<uint8_t>& data, int* report)
{
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        int fd = call_in_binary(port);
        if (fd < 0) _exit(1);
        RECEIVER r;
        r.want = &data;
        r.telnet = true;
        receive_all(fd, &r);
        // The report is 16 bytes, written at once and read at once by send_payload.
        uint64_t result[2] = {r.data_bytes, received_whole(&r) ? 1u : 0u};
        if (write(p[1], result, sizeof result) != sizeof result) _exit(1);
        _exit(0);
    }
    // With the parent's copy of the write end closed, a client that dies without reporting gives
    // end of file on the pipe instead of a read that never returns.
    close(p[1]);
    *report = p[0];
    return pid;
}

bool answer_call(uint16_t port, const std::vector<uint8_t>& data, pid_t* client, int* report)
{
    *client = spawn_client(port, data, report);
    // On success the call is connected and binary is agreed, so the next bytes written are
    // payload.
    return *client >= 0 && answer_binary_call();
}

// Sends the payload through fossil_write_block; MiB/s, 0 on failure.
double send_payload(const std::vector<uint8_t>& data, uint16_t block, int report, pid_t client)
{
    auto t0 = CLOCK::now();
    size_t off = 0;
    while (off < data.size()) {
        uint16_t n = static_cast<uint16_t>(std::min<size_t>(block, data.size() - off));
        // May accept fewer bytes than offered; off advances only by what was taken, and the rest
        // is offered again after the wait below.
        uint16_t took = fossil_write_block(data.data() + off, n);
        off += took;
        if (took < n) {
            HOSTWAIT w{-1, 0, -1};
            fossil_prepare_wait(&w);
            merge_wait_timeout(&w, 100);
            // POLLOUT is added so that room on the socket ends the wait. With no descriptor, poll
            // is given no entries and just sleeps for the timeout.
            pollfd p{w.fd, static_cast<short>(w.events | POLLOUT), 0};
            poll(&p, w.fd >= 0 ? 1 : 0, w.timeout_ms);
        }
        if (fossil_no_carrier()) return 0;
    }
    FOSSILREGS r{};
    // Function 8 in the high byte of AX flushes the output, and DX stays 0 for port 0. It comes
    // before DTR is lowered so that pending data goes out ahead of the hang-up.
    r.ax = 0x0800;
    raise_fossil(&r);
    // The client reads until the connection ends, so without this hang-up it would never report
    // and the read below would block.
    fossil_lower_dtr();
    uint64_t result[2] = {0, 0};
    // Waits for the client's verdict, so the time covers delivery and checking of the last byte,
    // not just handing it to the line.
    ssize_t got = read(report, result, sizeof result);
    double secs = seconds_since(t0);
    waitpid(client, nullptr, 0);
    close(report);
    // Ready for the next call on the same line.
    fossil_raise_dtr();
    if (got != sizeof result || result[0] != PAYLOAD || result[1] != 1) {
        std::fprintf(stderr, "client got %zd: %llu bytes, whole %llu\n", got,
                     static_cast<unsigned long long>(result[0]), static_cast<unsigned long long>(result[1]));
        return 0;
    }
    return static_cast<double>(PAYLOAD) / (1 << 20) / secs;
}

double cpu_ms()
{
    // RUSAGE_SELF leaves out the forked client, so only the node's side is counted.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
}

// Waits on a connected, silent line the way the idle loop does.
void measure_idle(uint16_t port, const std::vector<uint8_t>& data)
{
    pid_t client = -1;
    int report = -1;
    if (!answer_call(port, data, &client, &report)) {
        std::printf("idle line: call not answered\n");
        return;
    }
    // Read after the call is set up, which keeps the handshake out of the idle figure.
    double cpu0 = cpu_ms();
    auto t0 = CLOCK::now();
    int wakeups = 0;
    while (seconds_since(t0) * 1000 < IDLE_MS) {
        HOSTWAIT w{-1, 0, -1};
        fossil_prepare_wait(&w);
        int left = IDLE_MS - static_cast<int>(seconds_since(t0) * 1000);
        // Limits the last wait to the time that remains, for example 500 ms after 1,500. It is
        // held at 0 or more because a negative timeout makes poll wait without end.
        merge_wait_timeout(&w, left > 0 ? left : 0);
        pollfd p{w.fd, w.events, 0};
        poll(&p, w.fd >= 0 ? 1 : 0, w.timeout_ms);
        fossil_service();
        fossil_char_ready();
        fossil_no_carrier();
        wakeups++;
    }
    double used = cpu_ms() - cpu0;
    std::printf("idle connected line: %.2f ms CPU over %d ms, %d wake-ups, carrier %s\n", used, IDLE_MS, wakeups,
                fossil_no_carrier() ? "lost" : "held");
    // Ends the client, which is reaped before its pipe is closed. Its report is not read, as no
    // payload was sent.
    fossil_lower_dtr();
    waitpid(client, nullptr, 0);
    close(report);
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/vl_serial_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    std::string path = std::string(tmpl) + "/payload";
    std::vector<uint8_t> data(PAYLOAD);
    // The fixed seed gives the same payload on every run. Random bytes contain FF now and then, so
    // the doubling of IAC is part of what is measured.
    std::mt19937_64 rng(12345);
    for (size_t i = 0; i < data.size(); i += 8) {
        uint64_t v = rng();
        std::memcpy(data.data() + i, &v, 8);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    // The file has to be closed, and so flushed, before socat opens it.
    if (f == nullptr || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) return 1;

    uint16_t port = open_telnet_line();
    if (port == 0) return 1;

    double base = 0;
    double ours[2] = {0, 0};
    for (int i = 0; i < RUNS; i++) {
        base = std::max(base, run_baseline(path, data));
        for (int b = 0; b < 2; b++) {
            pid_t client = -1;
            int report = -1;
            if (!answer_call(port, data, &client, &report)) break;
            ours[b] = std::max(ours[b], send_payload(data, BLOCKS[b], report, client));
            // Lets the modem finish the old call before the next client rings.
            pump_until_text("NO CARRIER");
        }
    }
    std::printf("socat over loopback (baseline): %.1f MiB/s\n", base);
    bool met = false;
    for (int b = 0; b < 2; b++) {
        double share = base > 0 ? ours[b] * 100 / base : 0.0;
        std::printf("telnet line through FOSSIL blocks of %u: %.1f MiB/s (%.0f%% of baseline)\n", BLOCKS[b], ours[b],
                    share);
        // With a baseline of 1,000 MiB/s the line needs 500. The test for more than 0 keeps a
        // failed baseline of 0 from being met by a failed line.
        if (BLOCKS[b] == TARGET_BLOCK) met = ours[b] > 0 && ours[b] >= base / 2;
    }
    std::printf("target (at least half the baseline at blocks of %u): %s\n", TARGET_BLOCK, met ? "met" : "NOT met");
    measure_idle(port, data);
    remove_fossil_service();
    unlink(path.c_str());
    rmdir(tmpl);
    // The smaller block size only has to work, not to reach the target. The idle figure has no
    // influence on the exit status.
    return met && ours[0] > 0 && ours[1] > 0 && base > 0 ? 0 : 1;
}
