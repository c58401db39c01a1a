// Output engine throughput: 16 MiB of ANSI text through out_write, in
// blocks as a display file goes out, to a loopback telnet client (the telnet line with its virtual modem behind the
// host FOSSIL service, paging off, the terminal window written as well),
// against socat sending the same bytes to the same client. The client times
// each run from its first byte to its last, so socat's start-up is left out
// of the baseline (and the call's set-up out of the engine's figure). The
// engine runs once with no console (headless, as a node without a terminal)
// and once with a console attached (the renderer drawing on a pipe that is
// read as fast as it fills).
//
// Usage: terminal_bench [socat path]. Prints each rate, its ratio to
// socat's and whether the target holds; exits 1 when a run cannot measure.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/context/run_records.h"
#include "platform/links/console_links.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/telnet_line.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"

#include "bench/ansi_text.h"
#include "bench/bench_figures.h"

extern char** environ;

namespace {

constexpr const char* TOPIC = "terminal";
constexpr std::size_t TEXT_BYTES = 16 << 20;
constexpr double TARGET_RATIO = 0.8;

using CLOCK = std::chrono::steady_clock;

// Coloured words, 70-column lines; line ends are LF (the engine sends CR LF).
std::string make_ansi_text() { return make_bench_ansi_text(TEXT_BYTES, "\n"); }

// CPU seconds of the waited-for children.
double children_cpu_seconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(CLOCK::now().time_since_epoch()).count();
}

// What the far end reports: the bytes it read and the steady-clock times of
// its first and last byte.
struct RECEIVED {
    long long total = -1;
    int64_t first_ns = 0;
    int64_t last_ns = 0;
    // The sender's CPU time for the run (set by the sender's side).
    double cpu_seconds = 0;
    double seconds() const { return static_cast<double>(last_ns - first_ns) / 1e9; }
};

// The far end: connects, reads to the end of the connection, reports.
pid_t start_client(uint16_t port, int report_fd)
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    // A caller's terminal is on another machine. Here, woken by every send,
    // it would often be put on the sender's processor and take it from the
    // sender at once; as a batch task it waits for its turn instead, for
    // socat and the engine alike.
    sched_param batch{};
    sched_setscheduler(0, SCHED_BATCH, &batch);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(2);
    static char buf[65536];
    RECEIVED got;
    got.total = 0;
    for (;;) {
        ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0) break;
        got.last_ns = steady_ns();
        if (got.total == 0) got.first_ns = got.last_ns;
        got.total += r;
    }
    if (write(report_fd, &got, sizeof got) != sizeof got) _exit(3);
    _exit(0);
}

RECEIVED finish_client(pid_t pid, int report_fd)
{
    RECEIVED got;
    if (read(report_fd, &got, sizeof got) != sizeof got) got.total = -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return got;
}

// Reads what the modem says until text appears (or the tries run out).
bool wait_for_modem(const char* text)
{
    std::string heard;
    for (int i = 0; i < 200000; ++i) {
        while (fossil_char_ready()) heard += static_cast<char>(fossil_recv_wait());
        if (heard.find(text) != std::string::npos) return true;
        usleep(100);
    }
    std::fprintf(stderr, "modem never said %s (heard \"%s\")\n", text, heard.c_str());
    return false;
}

void modem_command(const char* cmd)
{
    for (const char* p = cmd; *p; ++p) fossil_send_wait(static_cast<uint8_t>(*p));
}

void flush_output()
{
    FOSSILREGS r{};
    r.ax = 0x0800;
    r.dx = 0;
    raise_fossil(&r);
}

// One run of the engine: text through out_write on a caller's line, with the
// local console drawn on a pipe (console) or not drawn at all. got's times
// run from just before the first out_write to the client's last byte.
bool run_engine(const std::string& text, bool console, RECEIVED& got)
{
    // A caller with ANSI on the line; the rest of the records zeroed.
    static SESSION session;
    std::memset(&session, 0, sizeof session);
    session.record_index = NO_USER_INDEX;
    session.event_time = EVENT_TIME_NONE;
    session.mode = MODE_CALLER_INPUT | MODE_CALLER_OUTPUT;
    set_session_emulation(session, MODE_EMU_ANSI);
    install_run_records({nullptr, &session, nullptr, nullptr});
    install_console_link(CONSOLELINK_PLATFORM);
    win_init_screen(0);
    int id = win_open(0, 0, 80, 25, 25, 0, 80);
    console_windows[0] = static_cast<int16_t>(id);

    install_fossil_service(8192, 8192);
    TELNETSETTINGS settings;
    default_telnet_settings(&settings);
    settings.port = 0;
    LINE line = create_telnet_line(&settings);
    attach_fossil_line(0, line);
    fossil_init(0);
    fossil_raise_dtr();
    LINE attached = fossil_service_line(0);
    fossil_char_ready();
    uint16_t port = telnet_line_port(&attached);
    int report[2] = {-1, -1};
    int screen[2] = {-1, -1};
    pid_t drain = -1;
    bool ok = port != 0 && pipe(report) == 0 && (!console || pipe(screen) == 0);
    pid_t client = ok ? start_client(port, report[1]) : -1;
    ok = ok && client > 0 && wait_for_modem("RING");
    if (ok) modem_command("ATA\r");
    ok = ok && wait_for_modem("CONNECT");
    if (ok && console) {
        // The console's terminal: a reader that keeps up with the renderer.
        drain = fork();
        if (drain == 0) {
            // Only the pipe: a copy of the caller's socket held here would
            // keep the call open after the engine hangs up.
            dup2(screen[0], 0);
            close_range(3, ~0U, 0);
            static char buf[65536];
            while (read(0, buf, sizeof buf) > 0) {}
            _exit(0);
        }
        close(screen[0]);
        render_attach(screen[1]);
    }
    if (ok) {
        got.first_ns = steady_ns();
        double cpu_start = thread_cpu_ms();
        out_state.page_lines = 0;
        // As a display file goes out: its blocks are one deferral of the
        // window's cells, settled after the last block.
        WINDOW* w = win_find(id);
        win_begin_run(w);
        for (std::size_t off = 0; off < text.size(); off += 60000) {
            std::size_t n = std::min<std::size_t>(60000, text.size() - off);
            out_state.port = 0;
            out_write(text.data() + off, static_cast<uint16_t>(n), w);
        }
        win_end_run(w);
        flush_output();
        double cpu = (thread_cpu_ms() - cpu_start) / 1e3;
        fossil_lower_dtr();
        int64_t start = got.first_ns;
        got = finish_client(client, report[0]);
        got.first_ns = start;
        got.cpu_seconds = cpu;
    }
    if (console) {
        render_end();
        if (screen[1] >= 0) close(screen[1]);
        if (drain > 0) waitpid(drain, nullptr, 0);
    }
    if (!ok && client > 0) {
        kill(client, SIGKILL);
        waitpid(client, nullptr, 0);
    }
    for (int fd : report)
        if (fd >= 0) close(fd);
    remove_fossil_service();
    win_close_all();
    return ok && got.total > 0;
}

// socat sending the same bytes from a file to the same client; got's times
// are the client's first and last byte, so socat's start-up is left out.
bool run_socat(const char* socat, const std::string& wire_text, RECEIVED& got)
{
    char path[] = "/tmp/vl_term_bench_XXXXXX";
    int tf = mkstemp(path);
    if (tf < 0) return false;
    bool ok = write(tf, wire_text.data(), wire_text.size()) == static_cast<ssize_t>(wire_text.size());
    close(tf);
    int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int report[2] = {-1, -1};
    ok = ok && ls >= 0 && bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(ls, 1) == 0 &&
         getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) == 0 && pipe(report) == 0;
    pid_t client = ok ? start_client(ntohs(a.sin_port), report[1]) : -1;
    int conn = client > 0 ? accept(ls, nullptr, nullptr) : -1;
    double cpu = 0;
    ok = ok && conn >= 0;
    if (ok) {
        std::string source = std::string("OPEN:") + path;
        std::string sink = "FD:" + std::to_string(conn);
        char* argv[] = {const_cast<char*>(socat), const_cast<char*>("-u"), source.data(), sink.data(), nullptr};
        pid_t pid = 0;
        double cpu_start = children_cpu_seconds();
        ok = posix_spawnp(&pid, socat, nullptr, nullptr, argv, environ) == 0;
        int status = 0;
        if (ok) ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        cpu = children_cpu_seconds() - cpu_start;
    }
    if (conn >= 0) close(conn);
    if (client > 0) got = finish_client(client, report[0]);
    got.cpu_seconds = cpu;
    for (int fd : report)
        if (fd >= 0) close(fd);
    if (ls >= 0) close(ls);
    unlink(path);
    return ok && got.total > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* socat = argc > 1 ? argv[1] : "socat";
    std::string text = make_ansi_text();
    std::string wire;
    for (char c : text) {
        if (c == '\n') wire += '\r';
        wire += c;
    }
    // The best of several runs of each, taken in turn: the machine may be
    // busy with other work.
    constexpr int RUNS = 15;
    struct BEST {
        double seconds = 0, cpu_seconds = 0;
    } socat_best, headless_best, console_best;
    long long expect = static_cast<long long>(wire.size());
    auto best = [expect](BEST& b, bool ok, const RECEIVED& got) {
        // The engine's client also counts the telnet option bytes.
        if (!ok || got.total < expect || got.total > expect + 64 || got.seconds() <= 0) return false;
        if (b.seconds == 0 || got.seconds() < b.seconds) b.seconds = got.seconds();
        if (b.cpu_seconds == 0 || got.cpu_seconds < b.cpu_seconds) b.cpu_seconds = got.cpu_seconds;
        return true;
    };
    for (int run = 0; run < RUNS; ++run) {
        RECEIVED got;
        if (!best(socat_best, run_socat(socat, wire, got), got))
            cannot_measure(TOPIC, "socat run %d: the client got %lld of %lld bytes", run + 1, got.total, expect);
        got = RECEIVED{};
        if (!best(headless_best, run_engine(text, false, got), got))
            cannot_measure(TOPIC, "engine run %d (no console): the client got %lld of %lld bytes", run + 1, got.total,
                           expect);
        got = RECEIVED{};
        if (!best(console_best, run_engine(text, true, got), got))
            cannot_measure(TOPIC, "engine run %d (console): the client got %lld of %lld bytes", run + 1, got.total,
                           expect);
    }
    if (socat_best.seconds <= 0) return bench_status();
    double mib = static_cast<double>(wire.size()) / (1 << 20);
    double socat_rate = mib / socat_best.seconds;
    print_baseline(TOPIC, "socat to a loopback client, 16 MiB of ANSI text", socat_rate, "MiB/s");
    if (headless_best.seconds > 0)
        print_ratio(TOPIC, "out_write to a telnet caller, no console", mib / headless_best.seconds, "socat", socat_rate,
                    "MiB/s", TARGET_RATIO, true);
    if (console_best.seconds > 0)
        print_ratio(TOPIC, "out_write to a telnet caller, console attached", mib / console_best.seconds, "socat",
                    socat_rate, "MiB/s", TARGET_RATIO, true);
    // What the sender spends of a processor on it, less moved by other work
    // on the machine than the rates (socat's own start-up included).
    std::printf("%s  sender CPU for 16 MiB (best runs): socat %.1f ms, engine %.1f ms with no console, %.1f ms with "
                "a console\n",
                TOPIC, socat_best.cpu_seconds * 1e3, headless_best.cpu_seconds * 1e3, console_best.cpu_seconds * 1e3);
    return bench_status();
}
