// The built-in ZIP reader over 10,000 members against unzip -l of the same
// file (target: no slower).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "store/arcread/arc_readers.h"

namespace {

// Times the listing of one ZIP of 10,000 tiny members two ways: in this process through the
// ARCREADER functions, and in a child process running unzip -l. main builds the archive in a
// scratch directory, runs both listings in turn for RUNS rounds and compares the medians against a
// ratio limit of 1.0. A short or failed listing in any round drops all the figures.
constexpr const char* TOPIC = "archives";
constexpr int MEMBERS = 10000;
constexpr int RUNS = 7;

bool have(const char* program)
{
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// One listing with the reader: the entries counted, or -1.
long list_with_reader(const std::string& path, FILE* sink)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return -1;
    ARCREADER r;
    if (!open_arc_reader(&r, f) || !zip_directory_fits(&r)) {
        std::fclose(f);
        return -1;
    }
    ARCENTRY e;
    long n = 0;
    char line[128];
    // Any negative result ends the loop and its reason is not kept, so only the count returned
    // tells main whether the listing was complete.
    while (read_zip_entry(&r, &e) >= 0) {
        // Date and time are packed DOS words: a date of 0x5A21 holds month 1, day 1 and 45 years
        // after 1980, printed as 01-01-25. Seconds are stored in steps of two, hence the doubling.
        int len = std::snprintf(line, sizeof line, "%-12s %02u-%02u-%02u %02u:%02u:%02u %10lu %10lu %08lX\n", e.name,
                                (e.date >> 5) & 0x0F, e.date & 0x1F, (1980 + (e.date >> 9)) % 100, e.time >> 11,
                                (e.time >> 5) & 0x3F, (e.time & 0x1F) * 2, static_cast<unsigned long>(e.size),
                                static_cast<unsigned long>(e.packed_size), static_cast<unsigned long>(e.crc));
        std::fwrite(line, 1, static_cast<size_t>(len), sink);
        ++n;
    }
    std::fclose(f);
    return n;
}

// unzip -l of the file with its output to /dev/null: its exit status.
int list_with_unzip(const std::string& path)
{
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execlp("unzip", "unzip", "-l", path.c_str(), static_cast<char*>(nullptr));
        // Reached only when unzip could not be started; _exit leaves without running the exit
        // handlers or flushing the stdio buffers copied from the parent.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main()
{
    if (!have("zip") || !have("unzip")) {
        cannot_measure(TOPIC, "zip and unzip are needed (bash scripts/deps.sh installs them)");
        return bench_status();
    }
    char tmpl[] = "/tmp/vl_archives_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        cannot_measure(TOPIC, "no scratch directory");
        return bench_status();
    }
    std::string dir = tmpl;
    std::string zip = dir + "/MANY.ZIP";
    // xargs hands 500 names to each shell, so no command line has to hold all 10,000. The last sh
    // fills $0; without it each batch would lose its first name. The -i pattern keeps the
    // directory's own entry out, so the archive holds exactly MEMBERS entries.
    std::string make = "cd " + dir + " && mkdir m && cd m && seq 1 " + std::to_string(MEMBERS) +
                       " | sed 's/^/FILE/; s/$/.TXT/' | xargs -n 500 sh -c 'for f; do echo \"$f\" > \"$f\"; done' sh &&"
                       " zip -q -X ../MANY.ZIP . -r -i '*.TXT' && cd .. && rm -r m";
    if (std::system(make.c_str()) != 0) {
        cannot_measure(TOPIC, "zip could not make the archive");
        std::system(("rm -rf " + dir).c_str());
        return bench_status();
    }
    FILE* sink = std::fopen("/dev/null", "w");
    std::vector<double> reader_ms, unzip_ms;
    bool ok = sink != nullptr;
    for (int i = 0; ok && i < RUNS; ++i) {
        auto t = BENCHCLOCK::now();
        long n = list_with_reader(zip, sink);
        reader_ms.push_back(ms_since(t));
        if (n != MEMBERS) {
            cannot_measure(TOPIC, "the reader listed %ld of %d members", n, MEMBERS);
            ok = false;
            break;
        }
        t = BENCHCLOCK::now();
        // This time includes the fork and the start of the program, which the reader's time does
        // not have.
        int status = list_with_unzip(zip);
        unzip_ms.push_back(ms_since(t));
        if (status != 0) {
            cannot_measure(TOPIC, "unzip -l ended with %d", status);
            ok = false;
        }
    }
    if (sink != nullptr) std::fclose(sink);
    std::system(("rm -rf " + dir).c_str());
    if (!ok) return bench_status();
    double base = percentile(unzip_ms, 0.5);
    print_baseline(TOPIC, "unzip -l of 10,000 members, median", base, "ms");
    print_ratio(TOPIC, "built-in reader over 10,000 members, median", percentile(reader_ms, 0.5), "unzip -l", base,
                "ms", 1.0);
    return bench_status();
}
