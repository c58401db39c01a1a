// Opens per second of shared_open plus fclose on one data file, against a
// plain fopen/fclose of the same file: one process, then 8 processes at once.
#include "platform/context/run_records.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr double RUN_SECONDS = 0.4;
constexpr int CONTENDERS = 8;
// The dearest uncontended shared open may cost this many times a plain one.
constexpr double TARGET_RATIO = 3.0;

// Set by make_data_file, which must come before the first open_plain.
std::string host_file;
// The same file spelled as on disk, and as the records spell it (upper case),
// which takes the case-blind lookup.
const char* dos_file = "C:\\velnor\\msgbase\\index.msg";
const char EXACT_NAME[] = "C:\\velnor\\msgbase\\index.msg";
const char UPPER_NAME[] = "C:\\VELNOR\\MSGBASE\\INDEX.MSG";

double seconds_now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool open_plain()
{
    FILE* f = fopen(host_file.c_str(), "rb");
    if (!f) return false;
    fclose(f);
    return true;
}

// The measured functions take no arguments, so main chooses the name and the mode through dos_file
// and this variable before each measurement.
const char* shared_mode = "rb";

bool open_shared()
{
    FILE* f = shared_open(dos_file, shared_mode);
    if (!f) return false;
    fclose(f);
    return true;
}

// Opens done within RUN_SECONDS, or -1 on a failed open.
long count_opens(bool (*open_once)())
{
    long n = 0;
    double end = seconds_now() + RUN_SECONDS;
    while (true) {
        // The clock is read once per 64 opens, so that reading it hardly weighs on the rate. The
        // count is thus a multiple of 64, and at least one round is always done.
        for (int i = 0; i < 64; i++, n++)
            if (!open_once()) return -1;
        if (seconds_now() >= end) return n;
    }
}

// 40,000 opens in 0.4 s are 100,000 per second. A failed count of -1 becomes -2.5, still negative,
// which is how print_rate knows it.
double rate_one(bool (*open_once)()) { return double(count_opens(open_once)) / RUN_SECONDS; }

// Every contender counts for the same time; the parent sums their counts.
double rate_many(bool (*open_once)())
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    for (int i = 0; i < CONTENDERS; i++) {
        // The children inherit dos_file and shared_mode as they stand now, so both must be set
        // before the call.
        if (fork() == 0) {
            long n = count_opens(open_once);
            (void)!write(fds[1], &n, sizeof n);
            // _exit skips the flushing of stdio, which would print the parent's buffered lines
            // again from every child.
            _exit(0);
        }
    }
    // While the parent held a write end, the loop below would never see the end of the pipe.
    close(fds[1]);
    long total = 0, n = 0;
    while (read(fds[0], &n, sizeof n) == ssize_t(sizeof n)) {
        // One failed contender spoils the sum for good: once total is -1, later counts are no
        // longer added.
        if (n < 0) total = -1;
        if (total >= 0) total += n;
    }
    close(fds[0]);
    while (wait(nullptr) > 0) {}
    return total < 0 ? -1 : double(total) / RUN_SECONDS;
}

void print_rate(const char* what, double rate, double baseline)
{
    if (rate < 0) {
        printf("fileio  %-44s failed\n", what);
        return;
    }
    // Cost is plain over shared: 100,000 plain against 40,000 shared opens per second is 2.50x. A
    // baseline of 0 leaves the cost out.
    if (baseline > 0)
        printf("fileio  %-44s %10.0f opens/s  cost %.2fx plain\n", what, rate, baseline / rate);
    else
        printf("fileio  %-44s %10.0f opens/s\n", what, rate);
}

// The directories are made in lower case, so EXACT_NAME matches the disk and UPPER_NAME does not.
bool make_data_file(const std::string& root)
{
    std::string dir = root + "/velnor";
    std::string msgbase = dir + "/msgbase";
    if (mkdir(dir.c_str(), 0755) != 0 || mkdir(msgbase.c_str(), 0755) != 0) return false;
    host_file = msgbase + "/index.msg";
    FILE* f = fopen(host_file.c_str(), "wb");
    if (!f) return false;
    char block[4096] = {};
    bool ok = fwrite(block, 1, sizeof block, f) == sizeof block;
    return fclose(f) == 0 && ok;
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/vlbenchXXXXXX";
    if (!mkdtemp(tmpl) || !make_data_file(tmpl)) {
        fprintf(stderr, "fileio_bench: cannot set up %s\n", tmpl);
        return 1;
    }
    set_drive_root('C', tmpl);
    // Node 1 of a multinode system: every open takes the share modes.
    static const int16_t NODE_NUMBER = 1;
    // The record takes a pointer, so the node number is static and its address stays good until
    // the program ends.
    install_run_records({nullptr, nullptr, nullptr, &NODE_NUMBER});

    double plain = rate_one(open_plain);
    print_rate("plain fopen+fclose, 1 process", plain, 0);
    double worst = 0;
    for (const char* name : {EXACT_NAME, UPPER_NAME}) {
        dos_file = name;
        // Comparing pointers is enough, because the loop runs over the addresses of these two
        // arrays.
        const char* spelled = name == EXACT_NAME ? "name as on disk" : "upper-case name";
        for (const char* mode : {"rb", "r+b"}) {
            shared_mode = mode;
            double rate = rate_one(open_shared);
            char what[80];
            snprintf(what, sizeof what, "shared_open \"%s\", %s, 1 process", mode, spelled);
            print_rate(what, rate, plain);
            // A failed or zero rate becomes a huge cost, so it cannot pass as meeting the target.
            double cost = rate > 0 ? plain / rate : 1e9;
            if (cost > worst) worst = cost;
        }
    }
    // The contended rates are printed for information; worst, and with it the exit status, comes
    // from the single-process runs alone.
    double plain_many = rate_many(open_plain);
    print_rate("plain fopen+fclose, 8 processes", plain_many, 0);
    dos_file = UPPER_NAME;
    shared_mode = "rb";
    print_rate("shared_open \"rb\", upper-case name, 8 processes", rate_many(open_shared), plain_many);

    printf("fileio  target: locked open at most %.0fx plain, uncontended: %s (worst %.2fx)\n", TARGET_RATIO,
           worst <= TARGET_RATIO ? "met" : "NOT met", worst);
    std::string cmd = std::string("rm -rf '") + tmpl + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "fileio_bench: could not remove %s\n", tmpl);
    return worst <= TARGET_RATIO ? 0 : 1;
}
