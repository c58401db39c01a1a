// Throughput of the built-in Ymodem-G and Xmodem-1K against lrzsz on one
// pipe pair: lrzsz's sender to its receiver as the baseline, our sender to
// lrzsz's receiver and lrzsz's sender to our receiver, in the same run,
// 16 MiB of random data, best of three with the kinds interleaved. Every
// received file is checked against its source. Needs sx, rx, sb and rb.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/pipe_peer.h"
#include "files/xymodem/xymodem.h"

namespace {

// A whole number of 1K blocks: 16,777,216 / 1,024 = 16,384. Xmodem carries no file size and pads a
// short last block, so a size off this boundary would make the received file longer than its
// source and fail the comparison.
constexpr size_t PAYLOAD = 16u << 20;
constexpr int RUNS = 3;
constexpr double TARGET = 1.0;
constexpr const char* NAME = "random.bin";

using CLOCK = std::chrono::steady_clock;

bool write_payload(const std::string& path)
{
    // The fixed seed gives the same bytes on every run of the bench; each byte is the low 8 bits
    // of one generator output.
    std::vector<unsigned char> data(PAYLOAD);
    std::mt19937 rng(42);
    for (unsigned char& c : data) c = static_cast<unsigned char>(rng());
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first so the file is closed even after a short write, and an error while
    // flushing the last buffer still counts as a failure.
    return fclose(f) == 0 && ok;
}

// One end of a run on the pipe pair: a peer's argv, or ours (null argv).
struct END {
    std::vector<std::string> argv;
    // When set, this end runs inside the bench process and argv is ignored; when empty, argv is
    // started as a peer.
    std::function<bool(XYSTATE*)> ours;
};

// Seconds of one transfer (sender, receiver), -1 when it failed or the
// stored file differs from the source.
double run(const END& sender, const END& receiver, const std::string& work, const std::string& stored)
{
    std::string dst = work + "/dst";
    if (!fresh_dir_at(dst)) return -1;
    int a[2], b[2];  // sender to receiver, and back
    // Close-on-exec keeps the original descriptors from staying open in a peer, where a stray
    // write end would hold back end of file.
    if (pipe2(a, O_CLOEXEC) != 0 || pipe2(b, O_CLOEXEC) != 0) return -1;
    auto t0 = CLOCK::now();
    pid_t rp = receiver.ours ? -1 : start_peer(receiver.argv, dst, a[0], b[1]);
    pid_t sp = sender.ours ? -1 : start_peer(sender.argv, work, b[0], a[1]);
    bool ok = true;
    // Our end runs here in the foreground, so at most one of the two may be ours: two would run
    // one after the other, the first with no partner.
    for (const END* e : {&sender, &receiver}) {
        if (!e->ours) continue;
        bool is_sender = e == &sender;
        // Input first, then output: the sender reads replies from b and writes data to a, the
        // receiver the reverse.
        ZMFDLINE fds{is_sender ? b[0] : a[0], is_sender ? a[1] : b[1]};
        auto s = std::make_unique<XYSTATE>();
        xy_state_init(s.get(), make_fd_line(&fds), ZMREPORT_SILENT, 115200);
        if (is_sender) {
            // The peer holds its own copies of these ends. With ours closed, a peer that exits
            // early shows up as end of file or a failed write, not as an endless wait.
            close(a[0]);
            close(b[1]);
        } else {
            close(a[1]);
            close(b[0]);
        }
        ok = e->ours(s.get());
    }
    // Must come before the waits below: a peer reading its pipe sees end of file only once this
    // process has dropped its write end too.
    for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
    int r1 = sp < 0 ? 0 : finish_peer(sp), r2 = rp < 0 ? 0 : finish_peer(rp);
    // The clock covers peer start-up and exit as well as the transfer; the file comparison comes
    // after it and is not timed.
    double secs = std::chrono::duration<double>(CLOCK::now() - t0).count();
    if (!ok || r1 != 0 || r2 != 0 || !same_files(work + "/" + NAME, dst + "/" + stored)) return -1;
    return secs;
}

// For example, 0.5 seconds for the 16 MiB payload gives 32 MiB/s.
double mib_per_s(double secs) { return static_cast<double>(PAYLOAD) / (1 << 20) / secs; }

bool measure(const std::string& work, const char* label, const END& peer_send, const END& peer_receive,
             const END& our_send, const END& our_receive, const std::string& our_stored)
{
    // Start values far above any real run, so the first good time replaces them.
    double base = 1e9, send = 1e9, receive = 1e9;
    for (int i = 0; i < RUNS; ++i) {
        double b = run(peer_send, peer_receive, work, NAME);
        double s = run(our_send, peer_receive, work, NAME);
        double r = run(peer_send, our_receive, work, our_stored);
        // One failed run gives up the whole protocol, since a best time from the remaining runs
        // would hide the failure.
        if (b < 0 || s < 0 || r < 0) {
            printf("xymodem  %s: transfer failed (baseline %s, our send %s, our receive %s)\n", label,
                   b < 0 ? "failed" : "ok", s < 0 ? "failed" : "ok", r < 0 ? "failed" : "ok");
            return false;
        }
        base = std::min(base, b);
        send = std::min(send, s);
        receive = std::min(receive, r);
    }
    // Ratios of times, baseline on top, so above 1 means ours is faster: 0.20 s against 0.16 s
    // gives 1.25x.
    double sr = base / send, rr = base / receive;
    printf("xymodem  %s 16 MiB: lrzsz->lrzsz %.1f MiB/s; our send %.1f MiB/s (%.2fx); our receive %.1f MiB/s "
           "(%.2fx); target %.1fx %s\n",
           label, mib_per_s(base), mib_per_s(send), sr, mib_per_s(receive), rr, TARGET,
           sr >= TARGET && rr >= TARGET ? "met" : "MISSED");
    return sr >= TARGET && rr >= TARGET;
}

}  // namespace

int main()
{
    // Writing to a pipe whose reader has gone then returns an error that fails the run, instead of
    // killing the bench.
    signal(SIGPIPE, SIG_IGN);
    for (const char* p : {"sx", "rx", "sb", "rb"}) {
        if (!on_path(p)) {
            fprintf(stderr, "xymodem  FAILED: %s (lrzsz) is needed on PATH\n", p);
            printf("xymodem  FAILED: sx, rx, sb and rb (lrzsz) are needed on PATH\n");
            return 1;
        }
    }
    char tmpl[] = "/tmp/vl_xymodem_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        printf("xymodem  FAILED: no work directory\n");
        return 1;
    }
    std::string work = tmpl;
    if (!write_payload(work + "/" + NAME)) {
        printf("xymodem  FAILED: cannot write the payload\n");
        return 1;
    }
    std::string src = work + "/" + NAME;
    // Our Ymodem receiver stores the sent name in upper case, so run() has to look for RANDOM.BIN
    // in that case.
    std::string upper = NAME;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::string single = work + "/dst/" + NAME;

    END sb{{"sb", "-k", "-q", src}, nullptr};
    END rb{{"rb", "-q"}, nullptr};
    END our_g_send{{}, [&](XYSTATE* s) {
                       int opts = XY_SEND_HEADER | XY_SEND_1K | XY_SEND_STREAM;
                       // A Ymodem batch ends with an empty header, which the second call sends; it
                       // is skipped when the file itself failed.
                       return xy_send_file(s, src.c_str(), NAME, opts) >= 0 && xy_send_file(s, nullptr, "", opts) == 0;
                   }};
    END our_g_receive{{}, [&](XYSTATE* s) {
                          // Opened inside the call because run() prepares dst just before; the
                          // directory does not exist yet when this END is built.
                          int fd = open((work + "/dst").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                          int opts = XY_RECV_CRC | XY_RECV_HEADER | XY_RECV_STREAM;
                          XYRECEIVE first{fd, nullptr, {}}, end{fd, nullptr, {}};
                          // The first header must name a file and the second must be empty, which
                          // proves the sender closed the batch properly.
                          bool ok = xy_receive_file(s, &first, opts) >= 0 && first.name[0] != '\0' &&
                                    xy_receive_file(s, &end, opts) >= 0 && end.name[0] == '\0';
                          close(fd);
                          return ok;
                      }};
    END sx{{"sx", "-k", "-q", src}, nullptr};
    // Xmodem sends no file name, so the receiving side has to be given one, here and in our
    // receiver below.
    END rx{{"rx", "-c", "-q", NAME}, nullptr};
    END our_1k_send{{}, [&](XYSTATE* s) { return xy_send_file(s, src.c_str(), NAME, XY_SEND_1K) >= 0; }};
    END our_1k_receive{{}, [&](XYSTATE* s) {
                           // No directory descriptor here: the full path says where the file goes,
                           // and its name keeps its lower case.
                           XYRECEIVE where{-1, single.c_str(), {}};
                           return xy_receive_file(s, &where, XY_RECV_CRC) >= 0;
                       }};
    bool ok = measure(work, "Ymodem-G", sb, rb, our_g_send, our_g_receive, upper);
    // measure stands before && so that Xmodem-1K is still measured and printed when Ymodem-G
    // failed or missed its target.
    ok = measure(work, "Xmodem-1K", sx, rx, our_1k_send, our_1k_receive, NAME) && ok;
    std::string cmd = "rm -rf '" + work + "'";
    // A failed clean-up is only reported; the exit status depends on the measurements alone.
    if (system(cmd.c_str()) != 0) fprintf(stderr, "xymodem  could not remove %s\n", work.c_str());
    return ok ? 0 : 1;
}
