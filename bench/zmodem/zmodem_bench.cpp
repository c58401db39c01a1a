// Throughput of the built-in Zmodem against lrzsz on one pipe pair: our
// sender to rz and sz to our receiver, with sz to rz over the same kind of
// pipe pair in the same run as the baseline; 64 MiB of random data, then
// 64 MiB of bytes that all need escaping. Every received file is checked
// against its source. Needs sz and rz (lrzsz) on PATH.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/pipe_peer.h"
#include "files/zmodem/zmodem.h"

namespace {

constexpr size_t PAYLOAD = 64u << 20;
constexpr int RUNS = 5;  // best of, the three kinds interleaved against load changes
constexpr double TARGET = 1.0;
constexpr unsigned char ESCAPED[] = {0x10, 0x11, 0x13, 0x18, 0x90, 0x91, 0x93};

using CLOCK = std::chrono::steady_clock;

double seconds_since(CLOCK::time_point t0) { return std::chrono::duration<double>(CLOCK::now() - t0).count(); }

bool write_payload(const std::string& path, bool escapes)
{
    std::vector<unsigned char> data(PAYLOAD);
    std::mt19937 rng(42);
    for (size_t i = 0; i < PAYLOAD; ++i)
        data[i] = escapes ? ESCAPED[rng() % sizeof ESCAPED] : static_cast<unsigned char>(rng());
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}

void fresh_dir(const std::string& dir)
{
    if (!fresh_dir_at(dir)) fprintf(stderr, "zmodem  cannot make %s\n", dir.c_str());
}

struct PIPES {
    int a[2];  // first program's output to the second's input
    int b[2];  // back
};

bool make_pipes(PIPES* p) { return pipe2(p->a, O_CLOEXEC) == 0 && pipe2(p->b, O_CLOEXEC) == 0; }

// sz to rz: seconds, or -1 when the transfer failed.
double run_baseline(const std::string& src_dir, const std::string& name, const std::string& dst)
{
    fresh_dir(dst);
    PIPES p;
    if (!make_pipes(&p)) return -1;
    auto t0 = CLOCK::now();
    pid_t rz = start_peer({"rz", "-q"}, dst, p.a[0], p.b[1]);
    pid_t sz = start_peer({"sz", "-q", name.c_str()}, src_dir, p.b[0], p.a[1]);
    for (int fd : {p.a[0], p.a[1], p.b[0], p.b[1]}) close(fd);
    int r1 = finish_peer(sz), r2 = finish_peer(rz);
    double s = seconds_since(t0);
    if (r1 != 0 || r2 != 0 || !same_files(src_dir + "/" + name, dst + "/" + name)) return -1;
    return s;
}

void no_note(void*, const char*, uint16_t) {}

// Our sender to rz.
double run_our_send(const std::string& src_dir, const std::string& name, const std::string& dst)
{
    fresh_dir(dst);
    PIPES p;
    if (!make_pipes(&p)) return -1;
    auto t0 = CLOCK::now();
    pid_t rz = start_peer({"rz", "-q"}, dst, p.a[0], p.b[1]);
    close(p.a[0]);
    close(p.b[1]);
    auto s = std::make_unique<ZMSTATE>();
    ZMFDLINE fds{p.b[0], p.a[1]};
    zm_state_init(s.get(), make_fd_line(&fds), ZMREPORT_SILENT, 115200);
    std::string path = src_dir + "/" + name;
    ZMSENDFILE list[] = {{path.c_str(), name.c_str(), 0, 0}};
    int r = zmodem_send(s.get(), list, 1);
    close(p.a[1]);
    close(p.b[0]);
    int rr = finish_peer(rz);
    double secs = seconds_since(t0);
    if (r != 0 || rr != 0 || !same_files(path, dst + "/" + name)) return -1;
    return secs;
}

// sz to our receiver (which stores the name upper-cased).
double run_our_receive(const std::string& src_dir, const std::string& name, const std::string& dst)
{
    fresh_dir(dst);
    PIPES p;
    if (!make_pipes(&p)) return -1;
    auto t0 = CLOCK::now();
    pid_t sz = start_peer({"sz", "-q", name.c_str()}, src_dir, p.a[0], p.b[1]);
    close(p.a[0]);
    close(p.b[1]);
    auto s = std::make_unique<ZMSTATE>();
    ZMFDLINE fds{p.b[0], p.a[1]};
    zm_state_init(s.get(), make_fd_line(&fds), ZMREPORT_SILENT, 115200);
    int dir_fd = open(dst.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ZMRECEIVE where{dir_fd, nullptr, no_note, nullptr};
    int r = zmodem_receive(s.get(), where);
    close(dir_fd);
    close(p.a[1]);
    close(p.b[0]);
    int rs = finish_peer(sz);
    double secs = seconds_since(t0);
    std::string stored = name;
    for (char& c : stored) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (r != 0 || rs != 0 || !same_files(src_dir + "/" + name, dst + "/" + stored)) return -1;
    return secs;
}

double mib_per_s(double secs) { return static_cast<double>(PAYLOAD) / (1 << 20) / secs; }

// One kind of data: false when a transfer failed or the target is missed
// (the figures are printed either way).
bool measure(const std::string& work, const char* name, const char* label)
{
    double base = 1e9, send = 1e9, receive = 1e9;
    for (int run = 0; run < RUNS; ++run) {
        double b = run_baseline(work, name, work + "/dst");
        double s = run_our_send(work, name, work + "/dst");
        double r = run_our_receive(work, name, work + "/dst");
        if (b < 0 || s < 0 || r < 0) {
            printf("zmodem  %s: transfer failed (baseline %s, our send %s, our receive %s)\n", label,
                   b < 0 ? "failed" : "ok", s < 0 ? "failed" : "ok", r < 0 ? "failed" : "ok");
            return false;
        }
        base = std::min(base, b);
        send = std::min(send, s);
        receive = std::min(receive, r);
    }
    double send_ratio = base / send, receive_ratio = base / receive;
    printf("zmodem  %s 64 MiB: sz->rz %.1f MiB/s; our send->rz %.1f MiB/s (%.2fx); sz->our receive %.1f MiB/s "
           "(%.2fx); target %.1fx %s\n",
           label, mib_per_s(base), mib_per_s(send), send_ratio, mib_per_s(receive), receive_ratio, TARGET,
           send_ratio >= TARGET && receive_ratio >= TARGET ? "met" : "MISSED");
    return send_ratio >= TARGET && receive_ratio >= TARGET;
}

}  // namespace

int main()
{
    signal(SIGPIPE, SIG_IGN);
    if (!on_path("sz") || !on_path("rz")) {
        fprintf(stderr, "zmodem  FAILED: sz and rz (lrzsz) are needed on PATH\n");
        return 1;
    }
    char tmpl[] = "/tmp/vl_zmodem_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        fprintf(stderr, "zmodem  FAILED: no work directory\n");
        return 1;
    }
    std::string work = tmpl;
    bool ok = write_payload(work + "/random.bin", false) && write_payload(work + "/escapes.bin", true);
    if (!ok) {
        fprintf(stderr, "zmodem  FAILED: cannot write the payloads\n");
        return 1;
    }
    bool measured = measure(work, "random.bin", "random") & measure(work, "escapes.bin", "all-escape");
    std::string cmd = "rm -rf '" + work + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "zmodem  could not remove %s\n", work.c_str());
    return measured ? 0 : 1;
}
