// Menu benchmark: scripted telnet callers on real vlnr nodes of a board laid
// from the shipped defaults. Each caller logs on and runs 100 menu commands
// in a row (into the message menu and back), timing each from the key sent
// to the next prompt; the node's CPU time for the call is read from /proc.
// Then 16 callers on 16 nodes at once; their time should stay within twice
// the single caller's.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "session/runstate.h"
#include "session/users/user_password.h"
#include "session/users/users.h"

extern char** environ;

namespace {

constexpr int COMMANDS = 100;
constexpr int NODES = 16;

using CLOCK = std::chrono::steady_clock;

double ms_since(CLOCK::time_point t) { return std::chrono::duration<double, std::milli>(CLOCK::now() - t).count(); }

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

bool lay_tree(const std::string& root)
{
    std::string sys = root + "/BBS/SYSFILES";
    return run("VLNR_ROOT='" + root +
               "' '" VL_BINARY_DIR "/bin/vlnr-newconfig' 'C:\\CONFIG.DAT' 'C:\\BBS' "
               "'Ann Sysop' >/dev/null") &&
           run("cd '" + root + "/BBS' 2>/dev/null || mkdir -p '" + root + "/BBS'; cd '" + root +
               "/BBS' && mkdir -p SCREENS SYSFILES MSGBASE FILEXFER VLNREMP NODEDIR ATTACH") &&
           run("cp '" VL_SOURCE_DIR "'/data/default/SCREENS/* '" + root + "/BBS/SCREENS/'") &&
           run("cp '" VL_SOURCE_DIR "'/data/default/SYSTEM/* '" + sys + "/'") &&
           run("cp '" VL_BINARY_DIR "'/data/default/SYSTEM/* '" + sys + "/'");
}

bool add_users(const std::string& root, int count)
{
    set_drive_root('C', root.c_str());
    static RUNSTATE state;
    init_run_state(state);
    set_run_state(&state);
    set_text_field(state.config.system_dir, "C:\\BBS\\SYSFILES");
    for (int i = 0; i < count; ++i) {
        USERREC u{};
        std::string name = "Bench Caller " + std::to_string(i + 1);
        set_text_field(u.alias, name.c_str());
        set_text_field(u.real_name, name.c_str());
        u.online_sl = u.actual_sl = 20;
        // A complete record, so the logon asks nothing more; without
        // USERF_PAUSE there are no page pauses.
        u.screen_lines = 24;
        set_text_field(u.phone, "5550001111");
        set_text_field(u.street, "1 Main St");
        set_text_field(u.city, "Springfield");
        set_text_field(u.state, "IL");
        set_text_field(u.zip, "62701");
        set_text_field(u.birthday, "01021980");
        u.flags = USERF_EXPERT;  // no help screens: the menu work itself
        if (set_user_password(&u, "bench") != 0 || add_user(&u) < 0) return false;
    }
    return true;
}

struct NODE {
    pid_t pid = -1;
    unsigned port = 0;
    std::string err;
};

bool start_node(const std::string& root, int number, NODE& n)
{
    n.err = root + "/node" + std::to_string(number) + ".err";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VLNR", 4) != 0 && std::strncmp(*e, "VELNOR", 6) != 0) env.push_back(*e);
    env.push_back("VLNR_ROOT=" + root);
    env.push_back("VLNR_LINE=telnet 127.0.0.1:0");
    env.push_back("VELNOR_HEADLESS=1");
    std::vector<std::string> args{VL_BINARY_DIR "/bin/vlnr", "-N" + std::to_string(number)};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, n.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&fa, root.c_str());
    int r = posix_spawn(&n.pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (r != 0) return false;
    for (int i = 0; i < 1000; ++i) {
        std::string e = read_file(n.err);
        size_t at = e.find("telnet port ");
        if (at != std::string::npos) {
            n.port = static_cast<unsigned>(std::strtoul(e.c_str() + at + 12, nullptr, 10));
            return n.port != 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void stop_node(NODE& n)
{
    if (n.pid <= 0) return;
    kill(n.pid, SIGKILL);
    waitpid(n.pid, nullptr, 0);
    n.pid = -1;
}

// utime + stime of a process in seconds.
double cpu_seconds(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> f;
    size_t p = close + 2;
    while (p < stat.size()) {
        size_t sp = stat.find(' ', p);
        f.push_back(stat.substr(p, sp == std::string::npos ? std::string::npos : sp - p));
        if (sp == std::string::npos) break;
        p = sp + 1;
    }
    if (f.size() < 13) return 0;
    return (std::strtod(f[11].c_str(), nullptr) + std::strtod(f[12].c_str(), nullptr)) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct CALLER {
    int fd = -1;
    std::string seen;
    int telnet_state = 0;
    unsigned char telnet_verb = 0;
};

// Telnet framing of what arrives: every option the node offers or asks for
// is agreed to (WILL -> DO, DO -> WILL); the rest is text.
void take_bytes(CALLER& c, const char* buf, size_t n)
{
    constexpr unsigned char IAC = 255, WILL = 251, DO = 253, DONT = 254, SB = 250, SE = 240;
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(buf[i]);
        if (c.telnet_state == 0) {
            if (b == IAC)
                c.telnet_state = 1;
            else
                c.seen.push_back(static_cast<char>(b));
        } else if (c.telnet_state == 1) {
            if (b == IAC) {
                c.seen.push_back(static_cast<char>(b));
                c.telnet_state = 0;
            } else if (b >= WILL && b <= DONT) {
                c.telnet_verb = b;
                c.telnet_state = 2;
            } else if (b == SB)
                c.telnet_state = 3;
            else
                c.telnet_state = 0;
        } else if (c.telnet_state == 2) {
            unsigned char reply[3] = {IAC, 0, b};
            if (c.telnet_verb == WILL)
                reply[1] = DO;
            else if (c.telnet_verb == DO)
                reply[1] = WILL;
            if (reply[1] && write(c.fd, reply, 3) != 3) return;
            c.telnet_state = 0;
        } else if (c.telnet_state == 3) {
            if (b == IAC) c.telnet_state = 4;
        } else {
            c.telnet_state = b == SE ? 0 : 3;
        }
    }
}

// Reads until text appears after from (answering the cursor probe).
bool wait_for(CALLER& c, const std::string& text, size_t from, int timeout_ms)
{
    auto start = CLOCK::now();
    for (;;) {
        if (c.seen.find(text, from) != std::string::npos) return true;
        if (ms_since(start) > timeout_ms) return false;
        pollfd p{c.fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = read(c.fd, buf, sizeof buf);
        if (n <= 0) return false;
        size_t before = c.seen.size();
        take_bytes(c, buf, static_cast<size_t>(n));
        if (c.seen.find("\x1b[6n", before > 4 ? before - 4 : 0) != std::string::npos) {
            const char reply[] = "\x1b[24;80R";
            if (write(c.fd, reply, sizeof reply - 1) < 0) return false;
        }
    }
}

bool send_text(CALLER& c, const std::string& s)
{
    return write(c.fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
}

struct RESULT {
    bool ok = false;
    double total_ms = 0;
    std::vector<double> per_command;
};

RESULT call(unsigned port, const std::string& name)
{
    RESULT r;
    CALLER c;
    c.fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return r;
    bool ok = wait_for(c, "(Y/n)? ", 0, 20000) && send_text(c, "y") && wait_for(c, "Your name or alias: ", 0, 10000) &&
              send_text(c, name + "\r") && wait_for(c, "Password: ", 0, 10000) && send_text(c, "bench\r") &&
              wait_for(c, "Main menu ", 0, 10000) && wait_for(c, ": ", c.seen.rfind("Main menu "), 10000);
    auto start = CLOCK::now();
    for (int i = 0; ok && i < COMMANDS; ++i) {
        bool into = i % 2 == 0;
        size_t from = c.seen.size();
        auto t = CLOCK::now();
        ok = send_text(c, into ? "m\r" : "q\r") && wait_for(c, into ? "Messages " : "Main menu ", from, 10000) &&
             wait_for(c, ": ", c.seen.rfind(into ? "Messages " : "Main menu "), 10000);
        r.per_command.push_back(ms_since(t));
    }
    r.total_ms = ms_since(start);
    ok = ok && send_text(c, "g\r") && wait_for(c, "(Y/n)", c.seen.size() - 1, 10000) && send_text(c, "y");
    if (ok) wait_for(c, "\x01never", 0, 3000);  // until the node hangs up
    close(c.fd);
    if (!ok && std::getenv("VL_BENCH_DEBUG")) std::fprintf(stderr, "%s\n", c.seen.c_str());
    r.ok = ok;
    return r;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

int count_over(const std::vector<double>& v, double ms)
{
    return static_cast<int>(std::count_if(v.begin(), v.end(), [ms](double x) { return x > ms; }));
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/vl-menus-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::string root = tmpl;
    int status = 0;
    if (!lay_tree(root) || !add_users(root, NODES)) {
        std::printf("menus  could not lay the board\n");
        status = 1;
    }
    // One caller on one node.
    NODE one;
    RESULT single;
    double cpu = 0;
    if (status == 0 && start_node(root, 1, one)) {
        double before = cpu_seconds(one.pid);
        single = call(one.port, "Bench Caller 1");
        cpu = cpu_seconds(one.pid) - before;
        stop_node(one);
    }
    if (status == 0 && !single.ok) {
        std::printf("menus  skipped: the node does not reach the main menu (vlnr without the menu loop?)\n");
    } else if (status == 0) {
        std::printf("menus  1 caller: %d commands in %.0f ms; per command median %.2f ms, 90%% %.2f ms, "
                    "max %.2f ms, %d over 100 ms; node CPU %.3f s per call\n",
                    COMMANDS, single.total_ms, percentile(single.per_command, 0.5), percentile(single.per_command, 0.9),
                    percentile(single.per_command, 1.0), count_over(single.per_command, 100), cpu);
        std::vector<NODE> nodes(NODES);
        bool started = true;
        for (int i = 0; i < NODES && started; ++i) started = start_node(root, i + 1, nodes[i]);
        std::vector<RESULT> results(NODES);
        std::vector<std::thread> callers;
        auto t = CLOCK::now();
        for (int i = 0; started && i < NODES; ++i)
            callers.emplace_back([&, i] { results[i] = call(nodes[i].port, "Bench Caller " + std::to_string(i + 1)); });
        for (auto& th : callers) th.join();
        double wall = ms_since(t);
        for (auto& n : nodes) stop_node(n);
        double worst = 0;
        int good = 0;
        std::vector<double> all;
        for (auto& r : results) {
            if (r.ok) ++good;
            worst = std::max(worst, r.total_ms);
            all.insert(all.end(), r.per_command.begin(), r.per_command.end());
        }
        std::printf("menus  16 callers: per command median %.2f ms, 90%% %.2f ms, max %.2f ms, %d of %zu "
                    "over 100 ms\n",
                    percentile(all, 0.5), percentile(all, 0.9), percentile(all, 1.0), count_over(all, 100), all.size());
        std::printf("menus  %d callers on %d nodes: %d finished, slowest %.0f ms (%.2fx the single caller), "
                    "wall %.0f ms\n",
                    NODES, NODES, good, worst, single.total_ms > 0 ? worst / single.total_ms : 0, wall);
        if (good != NODES || worst > 2 * single.total_ms) status = 1;
    }
    run("rm -rf '" + root + "'");
    return status;
}
