// Time from a door command to the door's first byte at the caller, and from
// the door's end back to the menu (swap out, spawn, relay, reload), with the
// image swapped to emulated XMS and to the disk swap file. A real telnet
// caller on loopback (a child process) stamps each byte's arrival.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "apps/vlnr/wiring.h"
#include "bench/telnet_caller.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/telnet_line.h"
#include "platform/swap/swap_exec.h"
#include "platform/swap/swap_memory.h"
#include "session/providers/program_runner.h"
#include "store/records/runstate.h"

namespace {

constexpr int RUNS = 30;
// Each way is held to this limit at the 90th percentile, so single slow runs do not decide the
// result.
constexpr double TARGET_MS = 50.0;

long long now_ns()
{
    // CLOCK_MONOTONIC counts alike for every process of the machine, so the stamps of this
    // program, of its caller child and of the door can be subtracted from one another.
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The caller: agrees to binary, then for every door waits for its "X",
// reports the moment through the pipe and answers with a key.
pid_t spawn_caller(uint16_t port, int* report)
{
    int p[2];
    // Close-on-exec keeps both pipe ends out of any program started later. A door holding the
    // write end would hide the caller's death from the parent.
    if (pipe2(p, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        int fd = call_in_binary(port);
        if (fd < 0) _exit(1);
        for (;;) {
            uint8_t b = 0;
            // Everything before the door's "X" is read and dropped. A closed line ends the child
            // here, its normal way out besides the signal from main.
            while (b != 'X')
                if (read(fd, &b, 1) != 1) _exit(0);
            // The moment is taken before the report and the key are written, so neither write is
            // counted in the time to the first byte.
            long long at = now_ns();
            if (write(p[1], &at, sizeof at) != sizeof at) _exit(1);
            if (write(fd, "Q", 1) != 1) _exit(1);
        }
    }
    // With the parent's write end closed, a read of the report returns 0 once the child is gone,
    // instead of waiting forever.
    close(p[1]);
    *report = p[0];
    return pid;
}

// Sorts its own copy. With an even number of values it takes the upper of the middle two: of 30
// values, index 15. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
// Of 30 values it takes index 27, so the two slowest runs lie above the figure. An empty list
// gives 0, which callers must not take for a fast result.
double pct90(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() * 9 / 10];
}

struct FIGURES {
    std::vector<double> out_ms;
    std::vector<double> back_ms;
    int failures = 0;
};

FIGURES run_doors(const std::string& command, const std::string& stamp_file, int report)
{
    FIGURES f;
    for (int i = 0; i < RUNS; i++) {
        // Without this, a door that never wrote its stamp would leave the previous run's time to
        // be read. With the file gone, ended stays 0 and the run counts as failed.
        unlink(stamp_file.c_str());
        long long start = now_ns();
        int level = program_runner().run_command(command.c_str(), 0);
        long long back = now_ns();
        long long first = 0, ended = 0;
        std::ifstream(stamp_file) >> ended;
        if (level != 0 || read(report, &first, sizeof first) != sizeof first || ended == 0) {
            f.failures++;
            continue;
        }
        // Nanoseconds to milliseconds: a first byte 12,500,000 ns after the start is 12.5 ms. Both
        // lists grow together, so they have the same length.
        f.out_ms.push_back((first - start) / 1e6);
        f.back_ms.push_back((back - ended) / 1e6);
    }
    return f;
}

bool print_figures(const char* kind, const FIGURES& f)
{
    // The test for an empty list is needed because pct90 of nothing is 0, which would pass the
    // target.
    bool met = f.failures == 0 && !f.out_ms.empty() && pct90(f.out_ms) < TARGET_MS && pct90(f.back_ms) < TARGET_MS;
    std::printf("%s: command to first byte median %.2f ms, 90%% %.2f ms, max %.2f ms; door end to menu median %.2f "
                "ms, 90%% %.2f ms, max %.2f ms; %d of %d runs failed\n",
                kind, median(f.out_ms), pct90(f.out_ms),
                f.out_ms.empty() ? 0 : *std::max_element(f.out_ms.begin(), f.out_ms.end()), median(f.back_ms),
                pct90(f.back_ms), f.back_ms.empty() ? 0 : *std::max_element(f.back_ms.begin(), f.back_ms.end()),
                f.failures, RUNS);
    return met;
}

}  // namespace

int main()
{
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/vl_doors_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr || set_drive_root('C', tmpl) != 0) {
        std::printf("doors: no scratch directory\n");
        return 1;
    }
    std::string root = tmpl;
    mkdir((root + "/TEMP").c_str(), 0700);
    static RUNSTATE state;
    init_run_state(state);
    set_run_state(&state);
    wire_node_program();
    set_text_field(state.config.system_dir, "C:\\");
    set_text_field(state.config.temp_dir, "C:\\TEMP\\");
    set_text_field(state.config.node_dir, "C:\\");
    state.node_number = 1;
    state.session.mode = MODE_CALLER_INPUT | MODE_CALLER_OUTPUT;
    state.session.connect_rate = 38400;
    state.session.record_index = NO_USER_INDEX;
    set_text_field(state.session.user.alias, "Bench Caller");

    // The line is opened before the fork because the child needs the port to call. The parent then
    // answers that call before the first door runs.
    uint16_t port = open_telnet_line();
    if (port == 0) return 1;
    int report = -1;
    pid_t caller = spawn_caller(port, &report);
    if (caller < 0 || !answer_binary_call()) {
        std::printf("doors: the call was not answered\n");
        return 1;
    }

    std::string stamp = root + "/ended";
    std::string command = std::string(VL_BINARY_DIR "/bin/doors_bench_door ") + stamp;
    std::printf("doors: swappable region %zu bytes (the run state)\n", sizeof(RUNSTATE));
    SWAPMEMORY xms{65536, 0};
    set_swap_memory(&xms);
    bool met_xms = print_figures("emulated XMS", run_doors(command, stamp, report));
    // Read before the second pass, whose own runs would replace the kind seen here.
    int xms_kind = get_swap_kind();
    SWAPMEMORY none{0, 0};
    set_swap_memory(&none);
    bool met_disk = print_figures("disk swap file", run_doors(command, stamp, report));
    int disk_kind = get_swap_kind();
    // Good times count only if each pass swapped to the place it was meant to measure.
    bool kinds = xms_kind == SWAPKIND_XMS && disk_kind == SWAPKIND_DISK;
    if (!kinds) std::printf("doors: the image did not go where it was sent (XMS %d, disk %d)\n", xms_kind, disk_kind);
    std::printf("target (90%% under %.0f ms each way, both kinds): %s\n", TARGET_MS,
                met_xms && met_disk && kinds ? "met" : "NOT met");

    fossil_lower_dtr();
    close(report);
    // The caller loops until its line closes or a signal comes. waitpid then collects it, so no
    // zombie is left.
    kill(caller, SIGTERM);
    waitpid(caller, nullptr, 0);
    remove_fossil_service();
    std::string rm = "rm -rf '" + root + "'";
    if (std::system(rm.c_str()) != 0) return 1;
    return met_xms && met_disk && kinds ? 0 : 1;
}
