// Node benchmark: real vlnr nodes on boards laid from the shipped defaults,
// reached by scripted telnet callers on 127.0.0.1.
//
// Figures: start-up to "waiting for calls" (as shipped, and with 60,000
// users); a caller's logoff to the node waiting again; the logon's name
// lookup on a fresh node with 60,000 users against 1 user; 32 nodes started
// at once, their idle CPU together and the failed accept calls of a waiting
// node per wake-up (strace -c); 32 whole calls at once, the slowest greeting
// held against one caller's.

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_board.h"

namespace {

constexpr const char* TOPIC = "node";
constexpr int RUNS = 5;
constexpr int LOOKUP_RUNS = 9;
constexpr int NODES = 32;
constexpr long MANY_USERS = 60000;
// A waiting node sleeps up to the idle loop's longest sleep (10 s) between
// wake-ups: the windows hold two of them.
constexpr int IDLE_SECONDS = 20;
constexpr int STRACE_SECONDS = 21;
constexpr double STARTUP_MS = 50;
constexpr double LOGOFF_MS = 100;
// The telnet line hangs up by closing its socket: no hang-up time is
// configured for it, so the logoff target is LOGOFF_MS alone.
constexpr double LINE_HANGUP_MS = 0;
constexpr double LOOKUP_RATIO = 1.2;
constexpr double IDLE_SHARE_PERCENT = 0.1;
// Callers arriving together wait at most this many times one caller's wait
// for the greeting: the nodes share no hold that makes one wait for another.
constexpr double GREETING_RATIO = 3.0;
constexpr int SINGLE_CALLS = 5;

double median(std::vector<double> v) { return v.empty() ? -1 : percentile(std::move(v), 0.5); }

// Median start-up of node 1 on root to its first notice; -1 when a run did
// not get there.
double startup_ms(const std::string& root, const char* what)
{
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        BENCHNODE n;
        double ms = spawn_node(root, 1, n) ? wait_waiting(n, 1) : -1;
        stop_node(n);
        if (ms < 0) {
            cannot_measure(TOPIC, "node 1 did not come to waiting for calls (%s)", what);
            return -1;
        }
        times.push_back(ms);
    }
    return median(times);
}

// Median time from the caller's "yes" to the log-off question to the node's
// next "waiting for calls".
double logoff_ms(const std::string& root)
{
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        BENCHNODE n;
        BENCHCALLER c;
        double ms = -1;
        if (start_node(root, 1, n) && c.dial(n.port) && c.log_on(caller_name(0)) && c.send("g\r") &&
            c.wait_for("(Y/n)")) {
            auto t = BENCHCLOCK::now();
            if (c.send("y") && wait_waiting(n, 2) >= 0) ms = ms_since(t);
        }
        stop_node(n);
        if (ms < 0) {
            cannot_measure(TOPIC, "logoff to waiting again: the call did not end at a waiting node");
            return -1;
        }
        times.push_back(ms);
    }
    return median(times);
}

// Time from the name sent to the password prompt, each on a node started
// for it (its first lookup): the best of LOOKUP_RUNS, since a fraction of a
// millisecond is easily stretched by whatever else the machine runs.
double lookup_ms(const std::string& root, long users)
{
    std::vector<double> times;
    for (int i = 0; i < LOOKUP_RUNS; ++i) {
        BENCHNODE n;
        BENCHCALLER c;
        double ms = -1;
        if (start_node(root, 1, n) && c.dial(n.port) && c.wait_for("(Y/n)? ") && c.send("y") &&
            c.wait_for("Your name or alias: ")) {
            size_t from = c.seen.size();
            auto t = BENCHCLOCK::now();
            if (c.send(caller_name(users - 1) + "\r") && c.wait_for("Password: ", from)) ms = ms_since(t);
        }
        stop_node(n);
        if (ms < 0) {
            cannot_measure(TOPIC, "the logon lookup with %ld users did not reach the password prompt", users);
            return -1;
        }
        times.push_back(ms);
    }
    return percentile(times, 0);
}

// strace -c on one waiting node: failed accept calls per wake-up (calls of
// poll and its kin).
void accept_failures(BENCHNODE& n)
{
    if (!strace_present()) {
        cannot_measure(TOPIC, "strace is not installed: failed accepts of a waiting node");
        return;
    }
    SYSCALLCOUNT count;
    if (!start_syscall_count(count, n.pid, n.err + ".strace")) {
        cannot_measure(TOPIC, "strace could not attach to a waiting node");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(STRACE_SECONDS));
    SYSCALLS calls = finish_syscall_count(count);
    // A node asleep for all of the window made no call: strace says nothing.
    if (calls.total < 0 && calls.ended_in_order && calls.table.empty()) calls.total = 0;
    if (calls.total < 0) {
        cannot_measure(TOPIC, "strace gave no summary for a waiting node");
        return;
    }
    long wakeups = 0, failed = 0;
    for (const auto& row : calls.by_name) {
        if (row.name == "poll" || row.name == "ppoll" || row.name == "epoll_wait" || row.name == "epoll_pwait" ||
            row.name == "select" || row.name == "pselect6" || row.name == "clock_nanosleep" || row.name == "nanosleep")
            wakeups += row.calls;
        if (row.name == "accept" || row.name == "accept4") failed += row.errors;
    }
    print_baseline(TOPIC, "wake-ups of a waiting node in " + std::to_string(STRACE_SECONDS) + " s (strace -c)",
                   static_cast<double>(wakeups), "wake-ups");
    print_figure(TOPIC, "failed accept calls per wake-up of a waiting node",
                 wakeups > 0 ? static_cast<double>(failed) / static_cast<double>(wakeups) : static_cast<double>(failed),
                 "calls", 0);
}

// A whole call: connect to the greeting's question, then logon, logoff and
// the node's hang-up. ms values, -1 when not reached.
struct CALLTIMES {
    double greeting = -1;
    double whole = -1;
};

CALLTIMES whole_call(unsigned port, long user)
{
    CALLTIMES r;
    BENCHCALLER c;
    auto t = BENCHCLOCK::now();
    if (!c.dial(port) || !c.wait_for("(Y/n)? ")) return r;
    r.greeting = ms_since(t);
    if (c.send("y") && c.wait_for("Your name or alias: ") && c.send(caller_name(user) + "\r") &&
        c.wait_for("Password: ") && c.send("bench\r") && c.wait_for("Main menu ") && c.log_off())
        r.whole = ms_since(t);
    return r;
}

void many_nodes(const std::string& root)
{
    std::vector<BENCHNODE> nodes(NODES);
    auto t = BENCHCLOCK::now();
    for (int i = 0; i < NODES; ++i) {
        if (!spawn_node(root, i + 1, nodes[i])) {
            cannot_measure(TOPIC, "node %d could not be started", i + 1);
            for (auto& n : nodes) stop_node(n);
            return;
        }
    }
    for (int i = 0; i < NODES; ++i) {
        if (wait_waiting(nodes[i], 1, 60000) < 0) {
            cannot_measure(TOPIC, "node %d of %d did not come to waiting for calls", i + 1, NODES);
            for (auto& n : nodes) stop_node(n);
            return;
        }
    }
    print_baseline(TOPIC, std::to_string(NODES) + " nodes started at once, all waiting after", ms_since(t), "ms");

    // Idle: after the start-up work has settled.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    long long before = 0, after = 0;
    for (auto& n : nodes) before += cpu_ns(n.pid);
    std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
    for (auto& n : nodes) after += cpu_ns(n.pid);
    double share = static_cast<double>(after - before) / 1e9 / IDLE_SECONDS * 100;
    print_figure(TOPIC, "idle CPU of " + std::to_string(NODES) + " waiting nodes together", share, "% of one core",
                 IDLE_SHARE_PERCENT);
    accept_failures(nodes[0]);

    // One caller alone, the baseline of the callers at once.
    std::vector<double> single;
    for (int i = 0; i < SINGLE_CALLS; ++i) {
        CALLTIMES one = whole_call(nodes[i].port, i);
        if (one.whole < 0) {
            cannot_measure(TOPIC, "a single call to node %d did not get through logon and logoff", i + 1);
            for (auto& n : nodes) stop_node(n);
            return;
        }
        single.push_back(one.greeting);
    }

    std::vector<CALLTIMES> results(NODES);
    std::vector<std::thread> callers;
    for (int i = 0; i < NODES; ++i) callers.emplace_back([&, i] { results[i] = whole_call(nodes[i].port, i); });
    for (auto& c : callers) c.join();
    for (auto& n : nodes) stop_node(n);
    std::vector<double> greet, whole;
    for (int i = 0; i < NODES; ++i) {
        if (results[i].whole < 0) {
            cannot_measure(TOPIC, "call %d of %d at once did not get through logon and logoff", i + 1, NODES);
            return;
        }
        greet.push_back(results[i].greeting);
        whole.push_back(results[i].whole);
    }
    std::string at_once = ", " + std::to_string(NODES) + " calls at once";
    print_baseline(TOPIC, "connect to greeting, median" + at_once, median(greet), "ms");
    double one_caller = median(single);
    print_baseline(TOPIC, "connect to greeting, one caller alone, median of " + std::to_string(SINGLE_CALLS),
                   one_caller, "ms");
    print_ratio(TOPIC, "connect to greeting, slowest" + at_once, percentile(greet, 1), "one caller", one_caller, "ms",
                GREETING_RATIO);
    print_baseline(TOPIC, "whole call (logon, logoff, hang-up), median" + at_once, median(whole), "ms");
    print_baseline(TOPIC, "whole call (logon, logoff, hang-up), slowest" + at_once, percentile(whole, 1), "ms");
}

}  // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string one = make_temp_dir("vl-node-bench-one");
    std::string many = make_temp_dir("vl-node-bench-many");
    std::string nodes = make_temp_dir("vl-node-bench-nodes");
    bool laid = !one.empty() && !many.empty() && !nodes.empty() && lay_board(one) && write_users(one, 1) &&
                lay_board(many) && write_users(many, MANY_USERS) && lay_board(nodes) && write_users(nodes, NODES);
    if (!laid) {
        cannot_measure(TOPIC, "could not lay the boards");
    } else {
        double shipped = startup_ms(one, "as shipped");
        if (shipped >= 0) print_figure(TOPIC, "start-up to waiting for calls, as shipped", shipped, "ms", STARTUP_MS);
        double big = startup_ms(many, "60,000 users");
        if (big >= 0) print_figure(TOPIC, "start-up to waiting for calls, 60,000 users", big, "ms", STARTUP_MS);
        double logoff = logoff_ms(one);
        if (logoff >= 0)
            print_figure(TOPIC, "logoff to waiting again (the line's hang-up time: 0 ms)", logoff, "ms",
                         LOGOFF_MS + LINE_HANGUP_MS);
        double small_lookup = lookup_ms(one, 1);
        double big_lookup = lookup_ms(many, MANY_USERS);
        if (small_lookup >= 0 && big_lookup >= 0)
            print_ratio(TOPIC, "logon lookup on a fresh node, 60,000 users", big_lookup, "1 user", small_lookup, "ms",
                        LOOKUP_RATIO);
        many_nodes(nodes);
    }
    remove_tree(one);
    remove_tree(many);
    remove_tree(nodes);
    return bench_status();
}
