// Node benchmark: start-up of vlnr to "waiting for calls" on a default data
// tree, then 32 nodes started at once, their idle CPU, and one telnet call
// answered by each of them at the same moment. Prints its figures.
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int NODES = 32;
constexpr int IDLE_SECONDS = 5;

std::string bin_dir;
std::string root;

int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct NODE {
    pid_t pid = -1;
    int err_fd = -1;
    std::string err;
    unsigned port = 0;
};

NODE start_node(int number)
{
    NODE n;
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return n;
    std::vector<std::string> env_text;
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "VLNR", 4) != 0) env_text.push_back(*e);
    env_text.push_back("VLNR_ROOT=" + root);
    env_text.push_back("VLNR_LINE=telnet 127.0.0.1:0 rate=38400");
    env_text.push_back("VELNOR_HEADLESS=1");
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = bin_dir + "/vlnr";
    std::string node_arg = "-N" + std::to_string(number);
    char* argv[] = {prog.data(), node_arg.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
    posix_spawn_file_actions_addchdir_np(&fa, root.c_str());
    posix_spawn(&n.pid, prog.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(pipefd[1]);
    n.err_fd = pipefd[0];
    fcntl(n.err_fd, F_SETFL, O_NONBLOCK);
    return n;
}

// Reads what the node printed; the port once it waits for calls.
bool poll_waiting(NODE& n)
{
    char buf[512];
    ssize_t r;
    while ((r = read(n.err_fd, buf, sizeof buf)) > 0) n.err.append(buf, size_t(r));
    size_t at = n.err.find("telnet port ");
    if (at == std::string::npos) return false;
    n.port = unsigned(std::strtoul(n.err.c_str() + at + 12, nullptr, 10));
    return n.port != 0;
}

void stop_node(NODE& n)
{
    if (n.pid > 0) {
        kill(n.pid, SIGTERM);
        waitpid(n.pid, nullptr, 0);
    }
    if (n.err_fd >= 0) close(n.err_fd);
    n.pid = -1;
}

long cpu_ticks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close_paren = text.rfind(')');
    if (close_paren == std::string::npos) return 0;
    std::vector<std::string> f;
    size_t p = close_paren + 2;
    while (p < text.size()) {
        size_t q = text.find(' ', p);
        f.push_back(text.substr(p, q - p));
        if (q == std::string::npos) break;
        p = q + 1;
    }
    // utime and stime are fields 14 and 15 of the whole line (11, 12 here).
    return f.size() > 12 ? std::atol(f[11].c_str()) + std::atol(f[12].c_str()) : 0;
}

struct CALLRESULT {
    int64_t greeting_ms = -1;  // connect to the greeting line
    int64_t call_ms = -1;      // connect to the node's hang-up
};

CALLRESULT call(unsigned port)
{
    CALLRESULT r;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int64_t t0 = now_ms();
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return r;
    }
    std::string got;
    size_t queries = 0;
    bool key = false;
    while (now_ms() - t0 < 30000) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 50) > 0) {
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) {
                r.call_ms = now_ms() - t0;
                break;
            }
            got.append(buf, size_t(n));
        }
        if (r.greeting_ms < 0 && got.find(" to ") != std::string::npos) r.greeting_ms = now_ms() - t0;
        size_t count = 0;
        for (size_t at = got.find("\x1b[6n"); at != std::string::npos; at = got.find("\x1b[6n", at + 4)) count++;
        for (; queries < count; queries++) (void)!write(fd, "\x1b[5;1R", 6);
        if (!key && got.find("(Y/n)") != std::string::npos) {
            (void)!write(fd, "\r", 2);
            key = true;
        }
    }
    close(fd);
    return r;
}

bool make_tree()
{
    char tmpl[] = "/tmp/vl_node_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    root = tmpl;
    std::string cmd = "VLNR_ROOT='" + root + "' '" + bin_dir + "/vlnr-newconfig' 'C:\\CONFIG.DAT' 'C:\\BBS' Sysop";
    if (std::system(cmd.c_str()) != 0) return false;
    mkdir((root + "/BBS").c_str(), 0755);
    mkdir((root + "/BBS/SYSFILES").c_str(), 0755);
    std::ifstream in(VL_PROMPTS_FILE, std::ios::binary);
    std::ofstream out(root + "/BBS/SYSFILES/PROMPTS.TXT", std::ios::binary);
    out << in.rdbuf();
    return true;
}

int64_t percentile(std::vector<int64_t> v, double p)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

void bench_startup()
{
    std::vector<int64_t> times;
    for (int i = 0; i < 5; i++) {
        int64_t t0 = now_ms();
        NODE n = start_node(1);
        while (!poll_waiting(n) && now_ms() - t0 < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        times.push_back(now_ms() - t0);
        if (n.port == 0) std::printf("node  no start: %s\n", n.err.c_str());
        stop_node(n);
    }
    std::printf("node  start-up to waiting for calls: min %lld ms, median %lld ms, max %lld ms (5 runs)\n",
                (long long)percentile(times, 0), (long long)percentile(times, 0.5), (long long)percentile(times, 1));
}

void bench_many_nodes()
{
    std::vector<NODE> nodes;
    int64_t t0 = now_ms();
    for (int i = 1; i <= NODES; i++) nodes.push_back(start_node(i));
    int ready = 0;
    while (ready < NODES && now_ms() - t0 < 60000) {
        ready = 0;
        for (NODE& n : nodes) ready += n.port ? 1 : poll_waiting(n) ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf("node  %d nodes started at once: %d waiting after %lld ms\n", NODES, ready, (long long)(now_ms() - t0));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    long before = 0, after = 0;
    for (NODE& n : nodes) before += cpu_ticks(n.pid);
    std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
    for (NODE& n : nodes) after += cpu_ticks(n.pid);
    double share = double(after - before) / double(sysconf(_SC_CLK_TCK)) / IDLE_SECONDS * 100.0;
    std::printf("node  idle CPU of the %d waiting nodes together: %.2f%% of one core (%ds)\n", NODES, share,
                IDLE_SECONDS);
    std::vector<CALLRESULT> results(nodes.size());
    std::vector<std::thread> callers;
    for (size_t i = 0; i < nodes.size(); i++) callers.emplace_back([&, i] { results[i] = call(nodes[i].port); });
    for (auto& t : callers) t.join();
    std::vector<int64_t> greet, whole;
    int answered = 0;
    for (const CALLRESULT& r : results) {
        if (r.greeting_ms >= 0) {
            answered++;
            greet.push_back(r.greeting_ms);
        }
        if (r.call_ms >= 0) whole.push_back(r.call_ms);
    }
    std::printf("node  %d calls at once: %d answered; connect to greeting min %lld / median %lld / max %lld ms"
                " (ring, ATA, CONNECT and the configured 500 ms settling)\n",
                NODES, answered, (long long)percentile(greet, 0), (long long)percentile(greet, 0.5),
                (long long)percentile(greet, 1));
    // The caller only answers the probes, so a node that runs the logon
    // waits at the name prompt beyond the 30 s a caller stays.
    if (whole.empty())
        std::printf("node  whole call to hang-up: no node hung up within 30 s (the callers wait at the logon)\n");
    else
        std::printf("node  whole call to hang-up: %zu calls ended, median %lld / max %lld ms\n", whole.size(),
                    (long long)percentile(whole, 0.5), (long long)percentile(whole, 1));
    int64_t spread = greet.empty() ? -1 : percentile(greet, 1) - percentile(greet, 0);
    std::printf("node  greeting spread between nodes %lld ms (a node held up by another's files for a second"
                " would show here)\n",
                (long long)spread);
    for (NODE& n : nodes) stop_node(n);
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char exe[4096];
    ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (len <= 0) return 1;
    exe[len] = '\0';
    std::string self = exe;
    bin_dir = self.substr(0, self.rfind('/'));
    if (!make_tree()) {
        std::printf("node  could not lay down a data tree\n");
        return 1;
    }
    bench_startup();
    bench_many_nodes();
    std::string cmd = "rm -rf '" + root + "'";
    return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
