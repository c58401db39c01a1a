// Menu benchmark: scripted telnet callers on real vlnr nodes of a board laid
// from the shipped defaults. Each caller logs on and runs menu commands in a
// row (into the message menu and back), each timed from the key sent to the
// next prompt.
//
//   menus_bench              every figure
//   menus_bench --syscalls   only the system calls per menu command (strace
//                            -c); exits 1 when they are over the target
//
// Figures: one caller on one node (the baseline); 16 callers on 16 nodes at
// once, p50 and p99 against the baseline; one caller with 10,000 files more
// in the system directory against one on the shipped board, in turn over
// several calls; the system calls the node makes per command.

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_board.h"

namespace {

constexpr const char* TOPIC = "menus";
constexpr int COMMANDS = 100;
constexpr int NODES = 16;
constexpr int CLUTTER_FILES = 10000;
constexpr double MANY_NODES_RATIO = 2.0;
constexpr double CLUTTER_RATIO = 1.2;
constexpr int CLUTTER_ROUNDS = 5;
// The shipped board's callers 1 to CLUTTER_ROUNDS call once more for the rounds.
static_assert(CLUTTER_ROUNDS < NODES);
constexpr double SYSCALLS_PER_COMMAND = 20;

struct RUN {
    bool ok = false;
    std::vector<double> per_command;  // ms
};

// count commands on a caller at the main menu: M (gosub into the message
// menu) and Q (back), alternately.
bool run_commands(BENCHCALLER& c, int count, RUN& r)
{
    for (int i = 0; i < count; ++i) {
        bool into = i % 2 == 0;
        double ms = c.command(into ? "m" : "q", into ? "Messages " : "Main menu ");
        if (ms < 0) return false;
        r.per_command.push_back(ms);
    }
    return true;
}

// A whole call: logon, count commands (an even count ends at the main
// menu), logoff. An odd number of warm-up commands first is left out of the
// figures.
RUN call(unsigned port, const std::string& name, int count)
{
    RUN r;
    BENCHCALLER c;
    RUN warm;
    r.ok = c.dial(port) && c.log_on(name) && run_commands(c, 2, warm) && run_commands(c, count, r) && c.log_off();
    if (!r.ok && std::getenv("VL_BENCH_DEBUG")) std::fprintf(stderr, "%s\n", c.seen.c_str());
    return r;
}

// Caller `who` on node 1 of the board at root; a caller has only a few
// calls a day.
RUN one_caller(const std::string& root, const char* what, int who = 0)
{
    BENCHNODE n;
    RUN r;
    if (!start_node(root, 1, n)) {
        cannot_measure(TOPIC, "node 1 did not start (%s)", what);
        return r;
    }
    r = call(n.port, caller_name(who), COMMANDS);
    stop_node(n);
    if (!r.ok) cannot_measure(TOPIC, "the caller did not get through %d commands (%s)", COMMANDS, what);
    return r;
}

void many_callers(const std::string& root, const RUN& single)
{
    std::vector<BENCHNODE> nodes(NODES);
    for (int i = 0; i < NODES; ++i) {
        if (!start_node(root, i + 1, nodes[i])) {
            cannot_measure(TOPIC, "node %d did not start", i + 1);
            for (auto& n : nodes) stop_node(n);
            return;
        }
    }
    std::vector<RUN> results(NODES);
    std::vector<std::thread> callers;
    for (int i = 0; i < NODES; ++i)
        callers.emplace_back([&, i] { results[i] = call(nodes[i].port, caller_name(i), COMMANDS); });
    for (auto& t : callers) t.join();
    for (auto& n : nodes) stop_node(n);
    std::vector<double> all;
    for (int i = 0; i < NODES; ++i) {
        if (!results[i].ok) {
            cannot_measure(TOPIC, "caller %d of %d did not get through its commands", i + 1, NODES);
            return;
        }
        all.insert(all.end(), results[i].per_command.begin(), results[i].per_command.end());
    }
    std::string many = std::to_string(NODES) + " callers on " + std::to_string(NODES) + " nodes";
    print_ratio(TOPIC, "p50 per command, " + many, percentile(all, 0.5), "1 caller",
                percentile(single.per_command, 0.5), "ms", MANY_NODES_RATIO);
    print_ratio(TOPIC, "p99 per command, " + many, percentile(all, 0.99), "1 caller",
                percentile(single.per_command, 0.99), "ms", MANY_NODES_RATIO);
}

// System calls of the node from the main menu's prompt over COMMANDS
// commands; -1 when they could not be counted.
double syscalls_per_command(const std::string& root, bool show_table)
{
    if (!strace_present()) {
        cannot_measure(TOPIC, "strace is not installed: system calls per command");
        return -1;
    }
    BENCHNODE n;
    if (!start_node(root, 1, n)) {
        cannot_measure(TOPIC, "node 1 did not start (system calls)");
        return -1;
    }
    BENCHCALLER c;
    RUN warm, r;
    SYSCALLCOUNT count;
    bool ok = c.dial(n.port) && c.log_on(caller_name(0)) && run_commands(c, 2, warm) &&
              start_syscall_count(count, n.pid, root + "/strace.txt") && run_commands(c, COMMANDS, r);
    SYSCALLS calls = finish_syscall_count(count);
    ok = ok && c.log_off();
    stop_node(n);
    if (!ok || calls.total < 0) {
        cannot_measure(TOPIC, "system calls per command: the call or strace did not finish");
        return -1;
    }
    double per = static_cast<double>(calls.total) / COMMANDS;
    bool holds = print_figure(TOPIC, "system calls per menu command (strace -c)", per, "calls", SYSCALLS_PER_COMMAND);
    if (show_table || !holds) std::printf("%s", calls.table.c_str());
    return per;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool syscalls_only = argc > 1 && std::strcmp(argv[1], "--syscalls") == 0;
    std::string root = make_temp_dir("vl-menus-bench");
    std::string cluttered = make_temp_dir("vl-menus-bench-clutter");
    if (root.empty() || cluttered.empty() || !lay_board(root) || !write_users(root, NODES)) {
        cannot_measure(TOPIC, "could not lay the board");
        remove_tree(root);
        remove_tree(cluttered);
        return bench_status();
    }
    if (syscalls_only) {
        double per = syscalls_per_command(root, std::getenv("VL_BENCH_DEBUG") != nullptr);
        remove_tree(root);
        remove_tree(cluttered);
        return per >= 0 && per <= SYSCALLS_PER_COMMAND ? bench_status() : 1;
    }
    RUN single = one_caller(root, "1 caller");
    if (single.ok) {
        print_baseline(TOPIC, "p50 per command, 1 caller on 1 node", percentile(single.per_command, 0.5), "ms");
        print_baseline(TOPIC, "p99 per command, 1 caller on 1 node", percentile(single.per_command, 0.99), "ms");
        many_callers(root, single);
    }
    if (lay_board(cluttered) && write_users(cluttered, CLUTTER_ROUNDS) &&
        add_clutter(system_dir(cluttered), CLUTTER_FILES)) {
        // Calls on the two boards in turn, so that other work on the machine
        // falls on both alike.
        RUN shipped, big;
        shipped.ok = big.ok = true;
        for (int round = 0; round < CLUTTER_ROUNDS && shipped.ok && big.ok; ++round) {
            RUN a = one_caller(root, "1 caller", round + 1);
            RUN b = one_caller(cluttered, "10,000 files more", round);
            shipped.ok = a.ok;
            big.ok = b.ok;
            shipped.per_command.insert(shipped.per_command.end(), a.per_command.begin(), a.per_command.end());
            big.per_command.insert(big.per_command.end(), b.per_command.begin(), b.per_command.end());
        }
        if (big.ok && shipped.ok)
            print_ratio(TOPIC, "p50 per command, 10,000 files more in the system directory",
                        percentile(big.per_command, 0.5), "as shipped", percentile(shipped.per_command, 0.5), "ms",
                        CLUTTER_RATIO);
    } else {
        cannot_measure(TOPIC, "could not lay the board with 10,000 files more");
    }
    syscalls_per_command(root, false);
    remove_tree(root);
    remove_tree(cluttered);
    return bench_status();
}
