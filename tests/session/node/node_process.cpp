/*
 * Builds a throw-away data tree, runs the real program on it as a child process and plays a
 * scripted telnet caller over loopback. A test makes the tree, may change its configuration,
 * starts a node and learns from the node's captured standard error when it is ready and on which
 * port; call_node then dials that port. The NODEPROCESS from start carries the process id and
 * output paths through the waits to stop, which must run for every start because TearDown removes
 * only root.
 */
#include "tests/session/node/node_process.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// The steady clock does not jump when the system time is set, so a deadline keeps its length.
int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void list_files(const std::string& dir, const std::string& rel, std::ostringstream& out)
{
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    // readdir promises no order; without the sort two listings of an unchanged tree could differ.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        struct stat st {};
        std::string path = dir + "/" + n;
        // lstat describes a symbolic link itself, so the walk does not follow one out of the tree
        // or round in a loop.
        if (lstat(path.c_str(), &st) != 0) continue;
        out << rel << n << " " << st.st_size << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << "\n";
        if (S_ISDIR(st.st_mode)) list_files(path, rel + n + "/", out);
    }
}

}  // namespace

void NodeTree::SetUp()
{
    char tmpl[] = "/tmp/vl_node_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
}

void NodeTree::TearDown()
{
    std::string cmd = "rm -rf '" + root + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

void NodeTree::make_tree()
{
    std::string cmd =
        "VLNR_ROOT='" + root + "' '" VL_BINARY_DIR "/bin/vlnr-newconfig' 'C:\\CONFIG.DAT' 'C:\\BBS' 'Ann Sysop'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_EQ(mkdir((root + "/BBS").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/BBS/SYSFILES").c_str(), 0755), 0);
    std::ifstream in(VL_SOURCE_DIR "/data/default/SYSTEM/PROMPTS.TXT", std::ios::binary);
    std::ofstream out(root + "/BBS/SYSFILES/PROMPTS.TXT", std::ios::binary);
    out << in.rdbuf();
}

NODEPROCESS NodeTree::start(const std::vector<std::string>& args, const std::vector<std::string>& extra_env)
{
    // Shared by all tests of this program. One start uses one number for both files, such as .out0
    // and .err0; the next start gets .out1 and .err1.
    static int serial = 0;
    NODEPROCESS p;
    p.out_path = root + "/../" + root.substr(root.rfind('/') + 1) + ".out" + std::to_string(serial);
    p.err_path = root + "/../" + root.substr(root.rfind('/') + 1) + ".err" + std::to_string(serial++);
    std::vector<std::string> env_text;
    // Settings inherited from the tester's shell must not reach the node. The prefix VLNR also
    // covers names such as VLNRRUN, so a test that wants one passes it in extra_env, which is
    // added after this filter.
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "VLNR", 4) != 0 && std::strncmp(*e, "VELNOR", 6) != 0) env_text.push_back(*e);
    env_text.push_back("VLNR_ROOT=" + root);
    env_text.push_back("VLNR_LINE=telnet 127.0.0.1:0 rate=2400 ec=/ARQ");
    for (const std::string& e : extra_env) env_text.push_back(e);
    // The pointers go into the strings of env_text, so they are taken only after its last
    // push_back: growing the vector could move the strings.
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text{VL_BINARY_DIR "/bin/vlnr"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, p.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, p.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&fa, root.c_str());
    pid_t pid = -1;
    // When the spawn fails pid stays -1; wait_exit then returns -1 at once and stop sends no
    // signal.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) p.pid = pid;
    posix_spawn_file_actions_destroy(&fa);
    return p;
}

int NodeTree::wait_exit(NODEPROCESS& p, int ms)
{
    int64_t end = now_ms() + ms;
    while (p.pid > 0) {
        int status = 0;
        pid_t r = waitpid(p.pid, &status, WNOHANG);
        if (r == p.pid) {
            // The process is reaped and its number may be used again by the system, so forgetting
            // it keeps stop from signalling a stranger.
            p.pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (now_ms() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

void NodeTree::stop(NODEPROCESS& p)
{
    // The output files lie beside root, not in it: TearDown does not take
    // them, also not after wait_exit has seen the node end by itself.
    if (p.pid > 0) {
        kill(p.pid, SIGTERM);
        // A result of -1 also means ended by a signal, which SIGTERM may well cause; only a pid
        // still set shows that the node outlived the three seconds.
        if (wait_exit(p, 3000) == -1 && p.pid > 0) {
            kill(p.pid, SIGKILL);
            waitpid(p.pid, nullptr, 0);
            p.pid = -1;
        }
    }
    unlink(p.out_path.c_str());
    unlink(p.err_path.c_str());
}

unsigned NodeTree::wait_waiting(const NODEPROCESS& p, int count, int ms)
{
    int64_t end = now_ms() + ms;
    while (now_ms() < end) {
        std::ifstream in(p.err_path);
        std::string line;
        // Each pass reads the file again from its start, so count is a total since the node
        // started: 2 means it is waiting again after one call.
        int seen = 0;
        unsigned port = 0;
        while (std::getline(in, line)) {
            size_t at = line.find("waiting for calls on telnet port ");
            if (at == std::string::npos) continue;
            seen++;
            // 33 is the length of the searched text, so the number is read from just behind it.
            port = unsigned(std::strtoul(line.c_str() + at + 33, nullptr, 10));
        }
        if (seen >= count) return port;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

std::string NodeTree::file(const std::string& rel) const
{
    std::ifstream in(root + "/" + rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void NodeTree::edit_config(void (*change)(CONFIG&))
{
    std::string raw = file("CONFIG.DAT");
    // The record is copied whole, so a file of another size must stop here before memcpy reads
    // past its end.
    ASSERT_EQ(raw.size(), sizeof(CONFIG));
    CONFIG cfg;
    std::memcpy(&cfg, raw.data(), sizeof cfg);
    change(cfg);
    std::ofstream(root + "/CONFIG.DAT", std::ios::binary).write(reinterpret_cast<char*>(&cfg), sizeof cfg);
}

std::string NodeTree::snapshot() const
{
    std::ostringstream out;
    list_files(root, "", out);
    return out.str();
}

std::string call_node(unsigned port, const CALLERSCRIPT& script, int ms, bool* closed)
{
    *closed = false;
    std::string got;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) close(fd);
        return got;
    }
    bool rip = false, key = false;
    size_t queries = 0;  // cursor-position requests answered so far
    int64_t end = now_ms() + ms;
    auto say = [&](const char* text, size_t n) { (void)!write(fd, text, n); };
    while (now_ms() < end) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 50) > 0) {
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) {
                *closed = true;
                break;
            }
            got.append(buf, size_t(n));
        }
        if (script.answer_rip && !rip && got.find("\x1b[!") != std::string::npos) {
            say("RIPSCRIP015400", 14);
            rip = true;
        }
        // Every ESC [ 6 n gets the terminal's answer: an Avatar terminal has
        // moved the cursor to row 2, column 9 by the probe's ^V ^H command.
        size_t at = 0;
        // Passes over the requests already answered and answers the next one, at most one per
        // round. With queries at 1, i = 0 steps over the first request and i = 1 answers the
        // second. Searching all of got also finds a request split between two reads.
        for (size_t i = 0; i <= queries; i++) {
            at = got.find("\x1b[6n", at);
            if (at == std::string::npos) break;
            if (i < queries) {
                at += 4;
                continue;
            }
            bool probe = at >= 4 && got.compare(at - 4, 4, "\x16\x08\x02\x09") == 0;
            if (probe && script.answer_avatar)
                say("\x1b[2;9R", 6);
            else if (script.answer_ansi)
                say("\x1b[5;1R", 6);
            queries++;
            break;
        }
        if (!key && got.find(script.key_at) != std::string::npos) {
            say(script.key, std::strlen(script.key) + 1);  // a typed CR goes out as CR NUL
            key = true;
        }
        // Tested after the key, so text holding both prompts still gets its key sent. A null
        // hang_up_at leaves hanging up to the node.
        if (script.hang_up_at && got.find(script.hang_up_at) != std::string::npos) {
            *closed = true;
            break;
        }
    }
    close(fd);
    return got;
}
