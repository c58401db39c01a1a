// What the benchmarks that run the real programs share: a board laid from
// the shipped defaults in a temporary directory, vlnr nodes on it answering
// telnet on 127.0.0.1, scripted telnet callers, process figures from /proc
// and strace (figures are printed by bench_figures.h).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_figures.h"
#include "layouts/text_field.h"
#include "layouts/userrec.h"
#include "session/users/users.h"
#include "store/users/user_password.h"

extern char** environ;

// ---- files -----------------------------------------------------------------

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool write_file(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

inline bool run_shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

inline std::string make_temp_dir(const char* name)
{
    std::string tmpl = std::string("/tmp/") + name + "-XXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

inline void remove_tree(const std::string& root)
{
    if (!root.empty()) run_shell("rm -rf '" + root + "'");
}

// ---- the board -------------------------------------------------------------

// The shipped defaults under root (drive C): CONFIG.DAT, the directories,
// screens, control files, prompts and the compiled menus. The system
// directory is root/BBS/SYSFILES.
inline bool lay_board(const std::string& root)
{
    std::string bbs = root + "/BBS";
    return run_shell("VLNR_ROOT='" + root + "' '" VL_BINARY_DIR "/bin/vlnr-newconfig' 'C:\\CONFIG.DAT' 'C:\\BBS' " +
                     "'Ann Sysop' >/dev/null") &&
           run_shell("mkdir -p '" + bbs + "' && cd '" + bbs +
                     "' && mkdir -p SCREENS SYSFILES MSGBASE FILEXFER VLNREMP NODEDIR ATTACH") &&
           run_shell("cp '" VL_SOURCE_DIR "'/data/default/SCREENS/* '" + bbs + "/SCREENS/'") &&
           run_shell("cp '" VL_SOURCE_DIR "'/data/default/SYSTEM/* '" + bbs + "/SYSFILES/'") &&
           run_shell("cp '" VL_BINARY_DIR "'/data/default/SYSTEM/* '" + bbs + "/SYSFILES/'");
}

inline std::string system_dir(const std::string& root) { return root + "/BBS/SYSFILES"; }

// Numbered to five digits, so that every caller types a name of the same
// length and a figure compared across user counts is not one of typing.
inline std::string caller_name(long i)
{
    char number[24];
    std::snprintf(number, sizeof number, "%05ld", i + 1);
    return std::string("Bench Caller ") + number;
}

// USERREC and userrec.idx of count users "Bench Caller 00001" ... written whole:
// complete records (the logon asks nothing more), expert mode (no help
// screens), no screen pause, all with the password "bench" (one hash, so a
// large base is quick to make).
inline bool write_users(const std::string& root, long count)
{
    USERREC model{};
    model.online_sl = model.actual_sl = 20;
    model.screen_lines = 24;
    set_text_field(model.phone, "5550001111");
    set_text_field(model.street, "1 Main St");
    set_text_field(model.city, "Springfield");
    set_text_field(model.state, "IL");
    set_text_field(model.zip, "62701");
    set_text_field(model.birthday, "01021980");
    model.flags = USERF_EXPERT;
    if (set_user_password(&model, "bench") != 0) return false;
    std::vector<USERREC> recs(static_cast<size_t>(count), model);
    std::vector<USERIDX> idx(static_cast<size_t>(count));
    for (long i = 0; i < count; ++i) {
        std::string name = caller_name(i);
        set_text_field(recs[i].alias, name.c_str());
        set_text_field(recs[i].real_name, name.c_str());
        recs[i].user_number = static_cast<uint16_t>(i);
        idx[i] = USERIDX{user_name_key(name.c_str()), user_name_key(name.c_str()), recs[i].user_number};
    }
    std::string sys = system_dir(root);
    bool ok = write_file(sys + "/USERREC", recs.data(), recs.size() * sizeof(USERREC)) &&
              write_file(sys + "/userrec.idx", idx.data(), idx.size() * sizeof(USERIDX));
    chmod((sys + "/USERREC").c_str(), 0600);
    return ok;
}

// count empty files in dir that no program asks for.
inline bool add_clutter(const std::string& dir, int count)
{
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/CLUTTER%05d.TMP", i);
        int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        close(fd);
    }
    return true;
}

// ---- nodes -----------------------------------------------------------------

struct BENCHNODE {
    pid_t pid = -1;
    unsigned port = 0;
    std::string err;  // host path of its standard error
    BENCHCLOCK::time_point started;
};

// Counts "waiting for calls" notices in the node's standard error; the port
// of the last one into n.port.
inline int waiting_notices(BENCHNODE& n)
{
    std::string e = read_file(n.err);
    int count = 0;
    for (size_t at = e.find("waiting for calls"); at != std::string::npos; at = e.find("waiting for calls", at + 1)) {
        ++count;
        size_t port = e.find("telnet port ", at);
        if (port != std::string::npos) n.port = static_cast<unsigned>(std::strtoul(e.c_str() + port + 12, nullptr, 10));
    }
    return count;
}

// Waits (polling every 200 us, at most timeout_ms) until the node has given
// count notices; the time from its start to the last one, -1 when it did not.
inline double wait_waiting(BENCHNODE& n, int count, int timeout_ms = 30000)
{
    auto end = BENCHCLOCK::now() + std::chrono::milliseconds(timeout_ms);
    while (BENCHCLOCK::now() < end) {
        if (waiting_notices(n) >= count) return ms_since(n.started);
        int status = 0;
        if (waitpid(n.pid, &status, WNOHANG) == n.pid) {
            n.pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

// Starts node number (0: no -N) on root with its standard error in a file;
// stdout_fd is its standard output (-1: /dev/null, the node then runs
// without a console). Does not wait for it.
inline bool spawn_node(const std::string& root, int number, BENCHNODE& n, int stdout_fd = -1,
                       const std::vector<std::string>& extra_env = {})
{
    n.err = root + "/node" + std::to_string(number) + ".err";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "VLNR", 4) != 0 && std::strncmp(*e, "VELNOR", 6) != 0) env.push_back(*e);
    env.push_back("VLNR_ROOT=" + root);
    env.push_back("VLNR_LINE=telnet 127.0.0.1:0");
    if (stdout_fd < 0) env.push_back("VELNOR_HEADLESS=1");
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<std::string> args{VL_BINARY_DIR "/bin/vlnr"};
    if (number) args.push_back("-N" + std::to_string(number));
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (stdout_fd < 0)
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&fa, stdout_fd, 1);
    posix_spawn_file_actions_addopen(&fa, 2, n.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&fa, root.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (stdout_fd >= 0) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    n.started = BENCHCLOCK::now();
    int r = posix_spawn(&n.pid, argv[0], &fa, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (r != 0) n.pid = -1;
    return r == 0;
}

inline bool start_node(const std::string& root, int number, BENCHNODE& n, int stdout_fd = -1,
                       const std::vector<std::string>& extra_env = {})
{
    return spawn_node(root, number, n, stdout_fd, extra_env) && wait_waiting(n, 1) >= 0;
}

// SIGTERM (the node ends in order), SIGKILL when it has not ended in 10 s.
inline void stop_node(BENCHNODE& n)
{
    if (n.pid <= 0) return;
    kill(n.pid, SIGTERM);
    auto end = BENCHCLOCK::now() + std::chrono::seconds(10);
    while (waitpid(n.pid, nullptr, WNOHANG) == 0) {
        if (BENCHCLOCK::now() > end) {
            kill(n.pid, SIGKILL);
            waitpid(n.pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    n.pid = -1;
}

// Time a process has run on a CPU, in ns (/proc/<pid>/schedstat, exact
// where the clock ticks of /proc/<pid>/stat are 10 ms); -1 when unreadable.
inline long long cpu_ns(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/schedstat");
    return stat.empty() ? -1 : std::atoll(stat.c_str());
}

// ---- strace ----------------------------------------------------------------

// strace -c attached to a running process: start, then finish for the
// summary's lines by system call name.
struct SYSCALLCOUNT {
    pid_t strace = -1;
    std::string out;
};

inline bool strace_present() { return run_shell("strace -V >/dev/null 2>&1"); }

inline bool start_syscall_count(SYSCALLCOUNT& s, pid_t pid, const std::string& out)
{
    s.out = out;
    std::string p = std::to_string(pid);
    const char* argv[] = {"strace", "-c", "-f", "-o", s.out.c_str(), "-p", p.c_str(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    int r = posix_spawnp(&s.strace, "strace", &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (r != 0) return false;
    // Attached once the kernel names strace the process's tracer.
    auto end = BENCHCLOCK::now() + std::chrono::seconds(10);
    while (BENCHCLOCK::now() < end) {
        std::string status = read_file("/proc/" + p + "/status");
        size_t at = status.find("TracerPid:");
        if (at != std::string::npos && std::atol(status.c_str() + at + 10) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct SYSCALLS {
    long total = -1;  // -1: no summary
    long errors = 0;
    // strace attached, ended at the interrupt and wrote its file, which it
    // leaves empty when the process made no system call at all.
    bool ended_in_order = false;
    struct ROW {
        std::string name;
        long calls;
        long errors;
    };
    std::vector<ROW> by_name;
    std::string table;
};

inline SYSCALLS finish_syscall_count(SYSCALLCOUNT& s)
{
    SYSCALLS r;
    if (s.strace <= 0) return r;
    kill(s.strace, SIGINT);
    int status = 0;
    waitpid(s.strace, &status, 0);
    s.strace = -1;
    r.ended_in_order = access(s.out.c_str(), F_OK) == 0 && ((WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ||
                                                            (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    r.table = read_file(s.out);
    // Rows: % time, seconds, usecs/call, calls, [errors], syscall.
    size_t pos = 0;
    while (pos < r.table.size()) {
        size_t eol = r.table.find('\n', pos);
        std::string line = r.table.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? r.table.size() : eol + 1;
        std::vector<std::string> f;
        for (size_t i = 0; i < line.size();) {
            while (i < line.size() && line[i] == ' ') ++i;
            size_t j = line.find(' ', i);
            if (i < line.size()) f.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
            i = j == std::string::npos ? line.size() : j;
        }
        if (f.size() < 5 || !std::isdigit(static_cast<unsigned char>(f[0][0]))) continue;
        long calls = std::atol(f[3].c_str());
        long errors = f.size() >= 6 ? std::atol(f[4].c_str()) : 0;
        if (f.back() == "total") {
            r.total = calls;
            r.errors = errors;
        } else {
            r.by_name.push_back({f.back(), calls, errors});
        }
    }
    return r;
}

// ---- callers ---------------------------------------------------------------

// A scripted telnet caller: agrees to every option the node offers or asks
// for, answers the cursor probe as an ANSI terminal of 24 rows, and keeps
// the text it received.
struct BENCHCALLER {
    int fd = -1;
    std::string seen;
    long long bytes = 0;  // text bytes received
    int telnet_state = 0;
    unsigned char telnet_verb = 0;

    ~BENCHCALLER()
    {
        if (fd >= 0) close(fd);
    }

    bool dial(unsigned port)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }

    // keep: bytes of text to keep in seen (the rest is only counted).
    void take(const char* buf, size_t n, bool keep = true)
    {
        constexpr unsigned char IAC = 255, WILL = 251, DO = 253, DONT = 254, SB = 250, SE = 240;
        size_t before = seen.size();
        for (size_t i = 0; i < n; ++i) {
            unsigned char b = static_cast<unsigned char>(buf[i]);
            if (telnet_state == 0) {
                if (b == IAC) {
                    telnet_state = 1;
                } else {
                    ++bytes;
                    if (keep) seen.push_back(static_cast<char>(b));
                }
            } else if (telnet_state == 1) {
                if (b == IAC) {
                    ++bytes;
                    if (keep) seen.push_back(static_cast<char>(b));
                    telnet_state = 0;
                } else if (b >= WILL && b <= DONT) {
                    telnet_verb = b;
                    telnet_state = 2;
                } else {
                    telnet_state = b == SB ? 3 : 0;
                }
            } else if (telnet_state == 2) {
                unsigned char reply[3] = {IAC, 0, b};
                if (telnet_verb == WILL) reply[1] = DO;
                if (telnet_verb == DO) reply[1] = WILL;
                if (reply[1] && write(fd, reply, 3) != 3) return;
                telnet_state = 0;
            } else if (telnet_state == 3) {
                if (b == IAC) telnet_state = 4;
            } else {
                telnet_state = b == SE ? 0 : 3;
            }
        }
        if (seen.find("\x1b[6n", before > 4 ? before - 4 : 0) != std::string::npos) {
            seen.replace(seen.find("\x1b[6n", before > 4 ? before - 4 : 0), 4, "\x1b[6N");
            const char reply[] = "\x1b[24;80R";
            if (write(fd, reply, sizeof reply - 1) < 0) return;
        }
    }

    // Reads once (at most wait_ms); false when the connection ended.
    bool read_some(int wait_ms, bool keep = true)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0) return true;
        static thread_local char buf[65536];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        take(buf, static_cast<size_t>(n), keep);
        return true;
    }

    // Reads until text appears in seen at or after from.
    bool wait_for(const std::string& text, size_t from = 0, int timeout_ms = 20000)
    {
        auto start = BENCHCLOCK::now();
        while (seen.find(text, from) == std::string::npos) {
            if (ms_since(start) > timeout_ms || !read_some(50)) return false;
        }
        return true;
    }

    // Reads until the node closes the connection.
    bool wait_closed(int timeout_ms = 20000)
    {
        auto start = BENCHCLOCK::now();
        while (ms_since(start) < timeout_ms)
            if (!read_some(50)) return true;
        return false;
    }

    bool send(const std::string& s) { return write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size()); }

    // From the call's start to the main menu's prompt.
    bool log_on(const std::string& name)
    {
        return wait_for("(Y/n)? ") && send("y") && wait_for("Your name or alias: ") && send(name + "\r") &&
               wait_for("Password: ") && send("bench\r") && wait_for("Main menu ") &&
               wait_for(": ", seen.rfind("Main menu "));
    }

    // One menu command: the key and Enter, then until the prompt that
    // follows ("<menu> ... : "). Returns its time in ms, -1 when it did not come.
    double command(const std::string& key, const std::string& prompt)
    {
        size_t from = seen.size();
        auto t = BENCHCLOCK::now();
        if (!send(key + "\r") || !wait_for(prompt, from)) return -1;
        if (!wait_for(": ", seen.rfind(prompt))) return -1;
        return ms_since(t);
    }

    // G, then yes to the log-off question; true once the node hung up.
    bool log_off()
    {
        size_t from = seen.size();
        return send("g\r") && wait_for("(Y/n)", from) && send("y") && wait_closed();
    }
};
