// Node queue benchmark: 32 node processes on one node directory, each
// sending a text to every other node once a second for a minute and taking
// what arrives as the node's once-a-second poll does. Counts what was
// delivered (every message once) and each node's CPU. Prints its figures;
// exits 1 when it could not measure or a message was lost or came twice.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "apps/vlnr/wiring.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/host/dos_path.h"
#include "session/nodes/node_messages.h"
#include "session/nodes/queue_file.h"
#include "store/records/runstate.h"

namespace {

constexpr int NODES = 32;
constexpr int SECONDS = 60;
// After the last second, how long the nodes go on polling for stragglers.
constexpr int DRAIN_SECONDS = 10;
// Held against the busiest node, not the mean, and it counts towards the exit status.
constexpr double TARGET_CPU_PERCENT = 1.0;

// Crosses the results pipe as raw bytes, so it must stay plain data without pointers. It must also
// stay within PIPE_BUF: the 32 nodes share one pipe, and only writes up to that size are kept from
// mixing.
struct RESULT {
    long received;
    long duplicates;
    long bad;
    long send_failures;
    double cpu_ms;
    double wall_ms;
};

double now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// User and system time of this process together; the parent and the other nodes are not in it.
double cpu_ms()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Takes a point in time, not a length. A round that ran late returns at once or sleeps less, so
// delays do not add up over the minute. With 1,250.5 ms left it sleeps 1 s and 250,500,000 ns.
void sleep_until(double ms)
{
    double left = ms - now_ms();
    if (left <= 0) return;
    timespec t{time_t(left / 1000.0), long((left - double(time_t(left / 1000.0)) * 1000.0) * 1e6)};
    nanosleep(&t, nullptr);
}

bool write_all(int fd, const void* data, size_t size) { return write(fd, data, size) == ssize_t(size); }

// One node: its queue, a second's sends, a poll; then the report.
[[noreturn]] void run_node(int node, const std::string& root, int ready_fd, int go_fd, int result_fd)
{
    static RUNSTATE state;
    init_run_state(state);
    set_run_state(&state);
    wire_node_program();
    set_drive_root('C', root.c_str());
    set_text_field(state.config.node_dir, "C:\\NODES");
    set_text_field(state.config.system_dir, "C:\\");
    state.node_number = int16_t(node);
    state.runopts.activity = ACT_MENU_PROMPT;
    RESULT r{};
    // The queue must exist before the ready byte goes out: the parent starts the sending once it
    // has all 32 bytes, so no node sends to a queue not yet made.
    if (create_own_queue(node) != 0) _exit(2);
    char c = 'r';
    write_all(ready_fd, &c, 1);
    if (read(go_fd, &c, 1) != 1) _exit(3);
    // seen[from][second]
    std::vector<unsigned char> seen(size_t(NODES + 1) * SECONDS, 0);
    // Texts due to one node: 31 others x 60 seconds = 1,860.
    const long expected = long(NODES - 1) * SECONDS;
    double start = now_ms();
    double cpu_start = cpu_ms();
    // Empties the queue: reads until read_node_msg gives something other than 0, and sorts each
    // message into new, duplicate or bad.
    auto take = [&] {
        NODEMSG m;
        while (read_node_msg(&m, 0) == 0) {
            char text[NODEMSG_DATA_SIZE + 1];
            message_text(&m, text);
            // Start values that fail the range checks, should the text not parse. Those checks
            // must come before the index into seen, which a stray number would overrun; the sender
            // in the text must also agree with the one in the message.
            int from = 0, second = -1;
            if (m.type != NODEMSG_TEXT || std::sscanf(text, "%d:%d", &from, &second) != 2 || from < 1 || from > NODES ||
                second < 0 || second >= SECONDS || from != m.from_node) {
                ++r.bad;
                continue;
            }
            // Row by sender, column by second: sender 3, second 7 is 3 * 60 + 7 = 187. Row 0 stays
            // unused because nodes count from 1.
            unsigned char& s = seen[size_t(from) * SECONDS + size_t(second)];
            if (s)
                ++r.duplicates;
            else
                ++r.received;
            s = 1;
        }
    };
    for (int second = 0; second < SECONDS; ++second) {
        // Measured from start, so the rounds keep their one-second beat however long the sends
        // took.
        sleep_until(start + second * 1000.0);
        for (int to = 1; to <= NODES; ++to) {
            if (to == node) continue;
            char text[16];
            int n = std::snprintf(text, sizeof text, "%d:%d", node, second);
            // n + 1 sends the closing zero too. The longest text, "32:59", takes 6 bytes with it.
            if (send_node_msg(to, NODEMSG_TEXT, text, n + 1) != 0) ++r.send_failures;
        }
        take();
    }
    // Ends as soon as all 1,860 texts are in; otherwise polls at seconds 60 to 69 and then reports
    // what it has.
    for (int extra = 0; extra < DRAIN_SECONDS && r.received < expected; ++extra) {
        sleep_until(start + (SECONDS + extra) * 1000.0);
        take();
    }
    // Both spans are taken before the report and the wait below, so idle waiting for slower nodes
    // does not thin out the CPU share.
    r.cpu_ms = cpu_ms() - cpu_start;
    r.wall_ms = now_ms() - start;
    write_all(result_fd, &r, sizeof r);
    // Every other node must stay running until the last one has read.
    read(go_fd, &c, 1);
    release_own_queue(node, 1);
    // Leaves without running exit handlers or flushing stdio buffers copied from the parent by
    // fork.
    _exit(0);
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/vl-nodes-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("nodes  mkdtemp");
        return 1;
    }
    std::string root = tmpl;
    if (mkdir((root + "/NODES").c_str(), 0755) != 0) {
        std::perror("nodes  mkdir");
        return 1;
    }
    // One pipe of each kind serves all nodes: ready and results run from many writers to the
    // parent, go from the parent to many readers.
    int ready[2], go[2], results[2];
    if (pipe(ready) != 0 || pipe(go) != 0 || pipe(results) != 0) {
        std::perror("nodes  pipe");
        return 1;
    }
    std::vector<pid_t> pids;
    for (int node = 1; node <= NODES; ++node) {
        pid_t pid = fork();
        // run_node does not return, so the child never goes on with this loop and forks nodes of
        // its own.
        if (pid == 0) run_node(node, root, ready[1], go[0], results[1]);
        if (pid < 0) {
            std::perror("nodes  fork");
            return 1;
        }
        pids.push_back(pid);
    }
    char c;
    int up = 0;
    for (; up < NODES && read(ready[0], &c, 1) == 1; ++up) {}
    if (up != NODES) {
        std::fprintf(stderr, "nodes  only %d of %d nodes made their queues\n", up, NODES);
        return 1;
    }
    // One byte for each node, as each takes a single byte per read. The same string is sent again
    // after the reports to let the nodes leave.
    std::string starts(NODES, 'g');
    write_all(go[1], starts.data(), starts.size());
    RESULT total{};
    double worst_cpu = 0, sum_cpu = 0;
    int reported = 0;
    for (; reported < NODES; ++reported) {
        RESULT r;
        if (read(results[0], &r, sizeof r) != ssize_t(sizeof r)) break;
        total.received += r.received;
        total.duplicates += r.duplicates;
        total.bad += r.bad;
        total.send_failures += r.send_failures;
        // 300 ms of CPU over 60,000 ms is 0.5% of one core.
        double share = r.wall_ms > 0 ? r.cpu_ms / r.wall_ms * 100.0 : 0;
        sum_cpu += share;
        if (share > worst_cpu) worst_cpu = share;
    }
    // Sent after the reports are in, so no queue is released while another node may still be
    // sending to it or reading.
    write_all(go[1], starts.data(), starts.size());
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    std::string log;
    // Has to be read before the directory is removed below; a log that is not there counts as 0
    // bytes.
    if (FILE* f = std::fopen((root + "/errorlog.asc").c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) log.append(buf, n);
        std::fclose(f);
    }
    std::string cmd = "rm -rf '" + root + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "nodes  could not remove %s\n", root.c_str());
    if (reported != NODES) {
        std::fprintf(stderr, "nodes  only %d of %d nodes reported\n", reported, NODES);
        return 1;
    }
    // 32 x 31 x 60 = 59,520 texts over all nodes.
    const long expected = long(NODES) * (NODES - 1) * SECONDS;
    std::printf("nodes  %d nodes x %d others x %d s: %ld of %ld texts delivered, %ld twice, %ld malformed, %ld sends "
                "refused\n",
                NODES, NODES - 1, SECONDS, total.received, expected, total.duplicates, total.bad, total.send_failures);
    std::printf("nodes  CPU per node while sending and polling: mean %.2f%%, worst %.2f%% of one core (target under "
                "%.0f%%: %s)\n",
                sum_cpu / NODES, worst_cpu, TARGET_CPU_PERCENT, worst_cpu < TARGET_CPU_PERCENT ? "met" : "NOT met");
    std::printf("nodes  error log: %zu bytes\n", log.size());
    bool ok = total.received == expected && total.duplicates == 0 && total.bad == 0 && total.send_failures == 0;
    if (!ok) std::fprintf(stderr, "nodes  messages were lost, refused or delivered twice\n");
    // Full delivery is not enough for a 0: a worst node at or above the CPU target also gives 1.
    return ok && worst_cpu < TARGET_CPU_PERCENT ? 0 : 1;
}
