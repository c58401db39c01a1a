// Output engine throughput: 1 MiB of ANSI text through out_write to a
// loopback telnet client (the telnet line with its virtual modem behind the
// host FOSSIL service, paging off, the terminal window written as well),
// against socat sending the same bytes to the same client.
//
// Usage: terminal_bench [socat path]. Prints both rates, their ratio, and the
// time the local window's emulation takes for the same bytes on its own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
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
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/telnet_line.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"

#include "bench/ansi_text.h"

extern char** environ;

namespace {

constexpr std::size_t TEXT_BYTES = 1 << 20;

using CLOCK = std::chrono::steady_clock;

// Coloured words, 70-column lines; line ends are LF (the engine sends CR LF).
std::string make_ansi_text() { return make_bench_ansi_text(TEXT_BYTES, "\n"); }

// The far end: connects, reads to the end of the connection, reports the count.
pid_t start_client(uint16_t port, int report_fd)
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(2);
    static char buf[65536];
    long long total = 0;
    for (;;) {
        ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0) break;
        total += r;
    }
    if (write(report_fd, &total, sizeof total) != sizeof total) _exit(3);
    _exit(0);
}

long long finish_client(pid_t pid, int report_fd)
{
    long long total = -1;
    if (read(report_fd, &total, sizeof total) != sizeof total) total = -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return total;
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

double run_engine(const std::string& text, long long* received)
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
    if (port == 0) {
        std::fprintf(stderr, "telnet line is not listening\n");
        return 0;
    }
    int report[2];
    if (pipe(report) != 0) return 0;
    pid_t client = start_client(port, report[1]);
    if (!wait_for_modem("RING")) return 0;
    modem_command("ATA\r");
    if (!wait_for_modem("CONNECT")) return 0;

    auto t0 = CLOCK::now();
    out_state.page_lines = 0;
    for (std::size_t off = 0; off < text.size(); off += 60000) {
        std::size_t n = std::min<std::size_t>(60000, text.size() - off);
        out_state.port = 0;
        out_write(text.data() + off, static_cast<uint16_t>(n), win_find(id));
    }
    flush_output();
    fossil_lower_dtr();
    *received = finish_client(client, report[0]);
    auto t1 = CLOCK::now();
    remove_fossil_service();
    return std::chrono::duration<double>(t1 - t0).count();
}

double run_socat(const char* socat, const std::string& wire_text, long long* received)
{
    char path[] = "/tmp/vl_term_bench_XXXXXX";
    int tf = mkstemp(path);
    if (tf < 0 || write(tf, wire_text.data(), wire_text.size()) != static_cast<ssize_t>(wire_text.size())) return 0;
    close(tf);
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ls, 1) != 0) return 0;
    socklen_t len = sizeof a;
    getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
    int report[2];
    if (pipe(report) != 0) return 0;
    pid_t client = start_client(ntohs(a.sin_port), report[1]);
    int conn = accept(ls, nullptr, nullptr);
    auto t0 = CLOCK::now();
    std::string source = std::string("OPEN:") + path;
    std::string sink = "FD:" + std::to_string(conn);
    char* argv[] = {const_cast<char*>(socat), const_cast<char*>("-u"), source.data(), sink.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, socat, nullptr, nullptr, argv, environ) != 0) return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    close(conn);
    *received = finish_client(client, report[0]);
    auto t1 = CLOCK::now();
    close(ls);
    unlink(path);
    return std::chrono::duration<double>(t1 - t0).count();
}

// The share of the local terminal window: the same bytes fed straight to its
// emulation, without the engine and without a line.
double run_window_only(const std::string& wire_text)
{
    win_init_screen(0);
    int id = win_open(0, 0, 80, 25, 25, 0, 80);
    WINDOW* w = win_find(id);
    auto t0 = CLOCK::now();
    for (char c : wire_text) win_put_char(w, static_cast<uint8_t>(c));
    auto t1 = CLOCK::now();
    win_close_all();
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const char* socat = argc > 1 ? argv[1] : "socat";
    std::string text = make_ansi_text();
    std::string wire;
    for (char c : text) {
        if (c == '\n') wire += '\r';
        wire += c;
    }
    // The best of several runs of each: the machine may be busy with other work.
    constexpr int RUNS = 5;
    long long got_engine = 0;
    long long got_socat = 0;
    double engine_s = 1e9;
    double socat_s = 1e9;
    double window_s = 1e9;
    for (int run = 0; run < RUNS; ++run) {
        engine_s = std::min(engine_s, run_engine(text, &got_engine));
        socat_s = std::min(socat_s, run_socat(socat, wire, &got_socat));
        window_s = std::min(window_s, run_window_only(wire));
    }
    if (engine_s <= 0 || socat_s <= 0) {
        std::fprintf(stderr, "benchmark could not run\n");
        return 1;
    }
    double mib = static_cast<double>(wire.size()) / (1 << 20);
    double engine_rate = mib / engine_s;
    double socat_rate = mib / socat_s;
    std::printf("bytes on the wire: %zu (engine client got %lld, socat client got %lld)\n", wire.size(), got_engine,
                got_socat);
    std::printf("out_write -> telnet: %.3f s, %.1f MiB/s\n", engine_s, engine_rate);
    std::printf("socat     -> client: %.3f s, %.1f MiB/s\n", socat_s, socat_rate);
    std::printf("window emulation alone: %.3f s, %.1f MiB/s\n", window_s, mib / window_s);
    std::printf("ratio: %.2f of the baseline (target 0.50)\n", engine_rate / socat_rate);
    return 0;
}
