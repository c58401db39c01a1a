// File lists of 10,000 and 100,000 entries: the first page of a listing
// (target under 10 ms at 100,000), a three-term search of every area, a
// new-file scan and a sort (targets: linear in the entries); and a whole
// listing of 10,000 entries with paging off to a telnet caller on the
// loopback, against socat sending the same bytes to the same client (target
// within 5 times socat's time).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_drive.h"
#include "files/areas/area_records.h"
#include "files/entries/file_entry_display.h"
#include "files/listings/listings.h"
#include "files/lists/file_lists.h"
#include "layouts/text_field.h"
#include "layouts/userrec.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/telnet_line.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/prompt_store.h"
#include "store/records/runstate.h"

extern char** environ;

namespace {

constexpr const char* TOPIC = "filelists";
constexpr int PAGE_ENTRIES = 23;
constexpr double FIRST_PAGE_LIMIT_MS = 10.0;
constexpr double LINEAR_LIMIT = 15.0;
// n log n from 10,000 to 100,000 entries is 12.5 times; half as much again
// for the noise of a shared machine.
constexpr double SORT_LIMIT = 18.75;
constexpr int RUNS = 3;  // each figure is the best of three
constexpr int WIRE_ENTRIES = 10000;
constexpr double WIRE_SOCAT_RATIO = 5.0;
constexpr int WIRE_RUNS = 5;
constexpr int32_t FIRST_DATE = 1600000000;
constexpr int16_t AREA = 1;
const char* const WORDS[] = {"alpha", "beta",    "gamma", "delta",   "shareware",
                             "game",  "utility", "text",  "archive", "demo"};

RUNSTATE state;

std::string area_record(int16_t n)
{
    FILEAREA a;
    set_file_area_defaults(&a, n, 0);
    return std::string(reinterpret_cast<const char*>(&a), sizeof a);
}

// Area AREA with count entries; areas 0 and 2 hold ten each.
bool lay_lists(const std::string& root, int count)
{
    for (int16_t n : {0, 2}) {
        std::string list;
        for (int i = 0; i < 10; ++i) {
            FILEENTRY e{};
            set_text_field(e.path, ("C:\\UP\\SMALL" + std::to_string(i) + ".ZIP").c_str());
            set_text_field(e.description, "a small file");
            e.ext_desc_offset = -1;
            e.flags = FILEENTRY_VALID;
            list.append(reinterpret_cast<const char*>(&e), sizeof e);
        }
        if (!put(root + "/FB/" + std::to_string(n) + ".inf", area_record(n))) return false;
        if (!put(root + "/FB/" + std::to_string(n) + ".lst", list)) return false;
    }
    std::string inf = area_record(AREA);
    std::string list;
    list.reserve(static_cast<size_t>(count) * sizeof(FILEENTRY));
    unsigned seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        FILEENTRY e{};
        char name[16];
        std::snprintf(name, sizeof name, "F%07u.ZIP", (seed >> 8) % 10000000u);
        set_text_field(e.path, (std::string("C:\\UP\\") + name).c_str());
        std::string desc = std::string(WORDS[seed % 10]) + " " + WORDS[(seed >> 4) % 10] + " " +
                           WORDS[(seed >> 9) % 10] + " file number " + std::to_string(i);
        set_text_field(e.description, desc.c_str());
        set_text_field(e.uploader, "Uploader");
        if (i % 100 == 99) set_text_field(e.password, "*hidden");
        e.upload_date = FIRST_DATE + i * 60;
        e.size = 1000 + i;
        e.ext_desc_offset = -1;
        if (i % 50 == 7) {
            e.ext_desc_offset = static_cast<int32_t>(inf.size());
            inf +=
                std::string("More about it: ") + WORDS[(seed >> 13) % 10] + " and " + WORDS[(seed >> 17) % 10] + "\n\n";
            inf += '\0';
        }
        e.flags = FILEENTRY_VALID;
        list.append(reinterpret_cast<const char*>(&e), sizeof e);
    }
    return put(root + "/FB/1.inf", inf) && put(root + "/FB/1.lst", list);
}

// The first page of the area's listing: the list opened, the first entries
// the caller may see shown through the file list format.
int first_page()
{
    FILEAREA area;
    load_file_area(&area, AREA);
    char path[AREA_PATH_MAX] = "";
    make_file_area_path(path, AREA, FAPATH_LST);
    FILE* list = shared_open(path, "rb");
    if (!list) return 0;
    int shown = 0;
    FILEENTRY e;
    for (int32_t n = 1; shown < PAGE_ENTRIES && read_list_entry(list, n, &e); ++n) {
        if (!entry_visible(e, area)) continue;
        display_file_entry(":170", &e, n, AREA, 0, 0);
        ++shown;
    }
    std::fclose(list);
    return shown;
}

struct FIGURES {
    double page_ms, search_ms, scan_ms, sort_ms;
    bool ok;
};

FIGURES measure(const std::string& root, int count)
{
    FIGURES f{0, 0, 0, 0, false};
    if (!lay_lists(root, count)) return f;
    auto t0 = BENCHCLOCK::now();
    int shown = 0;
    constexpr int PAGE_REPEATS = 20;
    for (int i = 0; i < PAGE_REPEATS; ++i) shown += first_page();
    f.page_ms = ms_since(t0) / PAGE_REPEATS;
    int found = 0, scanned = 0, sorted = LIST_OK;
    f.search_ms = f.scan_ms = f.sort_ms = 1e9;
    FILEAREA area;
    load_file_area(&area, AREA);
    for (int run = 0; run < RUNS; ++run) {
        t0 = BENCHCLOCK::now();
        found += search_lists_for("alpha and (beta or gamma)", "sall");
        f.search_ms = std::min(f.search_ms, ms_since(t0));
        t0 = BENCHCLOCK::now();
        scanned += list_area_entries(&area, FIRST_DATE + count / 2 * 60, AREA, "");
        f.scan_ms = std::min(f.scan_ms, ms_since(t0));
        // Every run sorts a list in another order: by name, then by cost
        // highest first, then by name again.
        t0 = BENCHCLOCK::now();
        int r = sort_area_list(AREA, run == 1 ? FSORT_COST_DOWN : FSORT_NAME);
        f.sort_ms = std::min(f.sort_ms, ms_since(t0));
        if (r != LIST_OK) sorted = r;
    }
    f.ok = shown == PAGE_REPEATS * PAGE_ENTRIES && found == RUNS && scanned == RUNS && sorted == LIST_OK;
    return f;
}

// ---- the whole listing to a telnet caller ---------------------------------

int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(BENCHCLOCK::now().time_since_epoch()).count();
}

// What the far end reports: the bytes it read and the times of its first
// and last byte.
struct RECEIVED {
    long long total = -1;
    int64_t first_ns = 0;
    int64_t last_ns = 0;
    double ms() const { return static_cast<double>(last_ns - first_ns) / 1e6; }
};

// The far end: connects, reads to the end of the connection (keeping what
// it read in keep_path when one is given), reports.
pid_t start_client(uint16_t port, int report_fd, const std::string& keep_path)
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(2);
    FILE* keep = keep_path.empty() ? nullptr : std::fopen(keep_path.c_str(), "wb");
    static char buf[65536];
    RECEIVED got;
    got.total = 0;
    for (;;) {
        ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0) break;
        got.last_ns = steady_ns();
        if (got.total == 0) got.first_ns = got.last_ns;
        got.total += r;
        if (keep != nullptr) std::fwrite(buf, 1, static_cast<size_t>(r), keep);
    }
    if (keep != nullptr) std::fclose(keep);
    if (write(report_fd, &got, sizeof got) != sizeof got) _exit(3);
    _exit(0);
}

RECEIVED finish_client(pid_t pid, int report_fd)
{
    RECEIVED got;
    if (read(report_fd, &got, sizeof got) != sizeof got) got.total = -1;
    waitpid(pid, nullptr, 0);
    return got;
}

bool wait_for_modem(const char* text)
{
    std::string heard;
    // The line's own modem answers at once; the deadline is for a machine
    // loaded by other work.
    const auto end = BENCHCLOCK::now() + std::chrono::seconds(20);
    while (BENCHCLOCK::now() < end) {
        while (fossil_char_ready()) heard += static_cast<char>(fossil_recv_wait());
        if (heard.find(text) != std::string::npos) return true;
        usleep(100);
    }
    return false;
}

void modem_command(const char* cmd)
{
    for (const char* p = cmd; *p; ++p) fossil_send_wait(static_cast<uint8_t>(*p));
}

// One listing of area AREA (paging off) to a telnet caller; got's times run
// from just before the listing starts to the client's last byte. The
// client keeps what it read in keep_path when one is given.
bool run_listing(const std::string& keep_path, RECEIVED& got)
{
    SESSION& session = state.session;
    session.mode = MODE_CALLER_INPUT | MODE_CALLER_OUTPUT;
    set_session_emulation(session, MODE_EMU_ANSI);
    session.user.flags = static_cast<uint16_t>(session.user.flags & ~USERF_PAUSE);
    render_set_headless(1);
    win_init_screen(0);
    int id = win_open(0, 0, 80, 25, 25, 0, 80);
    console_windows[0] = static_cast<int16_t>(id);
    install_fossil_service(8192, 8192);
    TELNETSETTINGS settings;
    default_telnet_settings(&settings);
    settings.port = 0;
    attach_fossil_line(0, create_telnet_line(&settings));
    fossil_init(0);
    fossil_raise_dtr();
    LINE attached = fossil_service_line(0);
    fossil_char_ready();
    uint16_t port = telnet_line_port(&attached);
    int report[2] = {-1, -1};
    bool ok = port != 0 && pipe(report) == 0;
    pid_t client = ok ? start_client(port, report[1], keep_path) : -1;
    ok = ok && client > 0 && wait_for_modem("RING");
    if (ok) modem_command("ATA\r");
    ok = ok && wait_for_modem("CONNECT");
    if (ok) {
        FILEAREA area;
        load_file_area(&area, AREA);
        out_state = OUTSTATE{};
        int64_t start = steady_ns();
        list_area_entries(&area, 0, AREA, "");
        flush_caller_output();
        FOSSILREGS r{};
        r.ax = 0x0800;  // wait until the driver's buffer is out
        raise_fossil(&r);
        fossil_lower_dtr();
        got = finish_client(client, report[0]);
        got.first_ns = start;
    } else if (client > 0) {
        kill(client, SIGKILL);
        waitpid(client, nullptr, 0);
    }
    for (int fd : report)
        if (fd >= 0) close(fd);
    remove_fossil_service();
    win_close_all();
    session.mode = 0x400;
    return ok && got.total > 0;
}

// socat sending the file at path to a client on the loopback; got's times
// run from socat's start to the client's last byte, as the listing's run
// from the listing's start.
bool run_socat(const std::string& path, RECEIVED& got)
{
    int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int report[2] = {-1, -1};
    bool ok = ls >= 0 && bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(ls, 1) == 0 &&
              getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) == 0 && pipe(report) == 0;
    pid_t client = ok ? start_client(ntohs(a.sin_port), report[1], "") : -1;
    int conn = client > 0 ? accept(ls, nullptr, nullptr) : -1;
    ok = ok && conn >= 0;
    int64_t start = 0;
    if (ok) {
        std::string source = "OPEN:" + path;
        std::string sink = "FD:" + std::to_string(conn);
        char* argv[] = {const_cast<char*>("socat"), const_cast<char*>("-u"), source.data(), sink.data(), nullptr};
        pid_t pid = 0;
        start = steady_ns();
        ok = posix_spawnp(&pid, "socat", nullptr, nullptr, argv, environ) == 0;
        int status = 0;
        if (ok) ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (conn >= 0) close(conn);
    if (client > 0) got = finish_client(client, report[0]);
    got.first_ns = start;
    for (int fd : report)
        if (fd >= 0) close(fd);
    if (ls >= 0) close(ls);
    return ok && got.total > 0;
}

void listing_on_the_line(const std::string& root)
{
    if (!lay_lists(root, WIRE_ENTRIES)) {
        cannot_measure(TOPIC, "the list of the listing on the line cannot be laid");
        return;
    }
    signal(SIGPIPE, SIG_IGN);
    std::string bytes = root + "/wire.bin";
    double ours = 1e12, theirs = 1e12;
    long long size = 0;
    for (int run = 0; run < WIRE_RUNS; ++run) {
        RECEIVED got;
        if (!run_listing(run == 0 ? bytes : "", got)) {
            cannot_measure(TOPIC, "the listing to a telnet caller did not get through (run %d)", run + 1);
            return;
        }
        if (run == 0) size = got.total;
        ours = std::min(ours, got.ms());
        RECEIVED base;
        if (!run_socat(bytes, base) || base.total != size) {
            cannot_measure(TOPIC, "socat did not send the listing's bytes (run %d)", run + 1);
            return;
        }
        theirs = std::min(theirs, base.ms());
    }
    std::printf("%s  whole listing of %d entries on the line: %lld bytes\n", TOPIC, WIRE_ENTRIES, size);
    print_ratio(TOPIC, "whole listing of 10,000 entries to a telnet caller, paging off (best of 5)", ours,
                "socat, the same bytes", theirs, "ms", WIRE_SOCAT_RATIO);
}

}  // namespace

int main()
{
    std::string root = open_file_base_drive(TOPIC, "vl_filelists_bench", state);
    if (root.empty()) return bench_status();
    state.session.user.online_sl = 10;
    state.session.mode = 0x400;  // a local call: the output goes to the screen only
    std::string prompts = ":file list format:/DATA0 /DATA22 /DATA13 /TIME4\"%m/%d/%y\" /DATA2\x1cn/DATA29\r\n"
                          ":file list header:Files in /DATA0\x1cn\r\n"
                          ":file list footer:/DATA0 files\x1cn\r\n"
                          ":searching files:Searching /DATA0\x1cn\r\n";
    if (!put(root + "/PROMPTS.TXT", prompts) || load_prompts_from("C:\\PROMPTS.TXT") != PROMPTLOAD_OK) {
        cannot_measure(TOPIC, "the list prompts cannot be loaded");
        std::filesystem::remove_all(root);
        return bench_status();
    }
    FIGURES small = measure(root, 10000);
    FIGURES large = measure(root, 100000);
    listing_on_the_line(root);
    std::filesystem::remove_all(root);
    if (!small.ok || !large.ok) {
        cannot_measure(TOPIC, "a listing, search, scan or sort did not do its work");
        return bench_status();
    }
    print_baseline(TOPIC, "first page at 10,000 entries", small.page_ms, "ms");
    print_figure(TOPIC, "first page at 100,000 entries", large.page_ms, "ms", FIRST_PAGE_LIMIT_MS);
    print_ratio(TOPIC, "search of every area at 100,000 entries", large.search_ms, "at 10,000", small.search_ms, "ms",
                LINEAR_LIMIT);
    print_ratio(TOPIC, "new-file scan at 100,000 entries", large.scan_ms, "at 10,000", small.scan_ms, "ms",
                LINEAR_LIMIT);
    print_ratio(TOPIC, "sort at 100,000 entries", large.sort_ms, "at 10,000", small.sort_ms, "ms", SORT_LIMIT);
    return bench_status();
}
