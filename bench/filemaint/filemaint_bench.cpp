// Re-sync of an area of 1,000 and 10,000 files on disk (targets: under a
// second at 10,000; linear in the files).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_drive.h"
#include "files/areas/area_records.h"
#include "files/lists/file_lists.h"
#include "files/lists/list_commands.h"
#include "layouts/text_field.h"

namespace {

constexpr const char* TOPIC = "filemaint";
constexpr double RESYNC_LIMIT_MS = 1000.0;
// Ten times the files should cost about ten times the time, so 15 leaves half as much again for
// noise: 20 ms at 1,000 files allows 300 ms at 10,000.
constexpr double LINEAR_LIMIT = 15.0;
constexpr int RUNS = 3;  // each figure is the best of three
constexpr int16_t AREA = 1;

RUNSTATE state;

std::string file_name(int i)
{
    char name[16];
    // Seven digits keep every name at 12 characters, as F0000042.ZIP for 42, which fits the buffer
    // with its terminator. The files on disk and the list entries both take their names from here,
    // so they match one to one.
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    return name;
}

// count files of 1 to 64 bytes in a fresh C:\UP, the area's record.
bool lay_files(const std::string& root, int count)
{
    // The files of the smaller measurement are still here when the larger one starts, and mkdir
    // fails on a directory that exists.
    std::filesystem::remove_all(root + "/UP");
    if (mkdir((root + "/UP").c_str(), 0755) != 0) return false;
    for (int i = 0; i < count; ++i)
        if (!put(root + "/UP/" + file_name(i), std::string(static_cast<size_t>(1 + i % 64), 'x'))) return false;
    FILEAREA a;
    set_file_area_defaults(&a, AREA, 0);
    set_text_field(a.upload_path, "C:\\UP\\");
    return put(root + "/FB/1.inf", std::string(reinterpret_cast<const char*>(&a), sizeof a));
}

// The list with every size and date out of date.
bool lay_stale_list(const std::string& root, int count)
{
    std::string list;
    list.reserve(static_cast<size_t>(count) * sizeof(FILEENTRY));
    for (int i = 0; i < count; ++i) {
        FILEENTRY e{};
        set_text_field(e.path, ("C:\\UP\\" + file_name(i)).c_str());
        set_text_field(e.description, "a file on disk");
        // No file laid is over 64 bytes, so this size is wrong for every entry and a re-sync has
        // to change all count of them.
        e.size = 100000;
        e.file_date = 1;
        // The area's .inf holds its record alone, with no extended description to point to.
        e.ext_desc_offset = -1;
        e.flags = FILEENTRY_VALID;
        list.append(reinterpret_cast<const char*>(&e), sizeof e);
    }
    return put(root + "/FB/1.lst", list);
}

struct FIGURES {
    double resync_ms = 1e30;
    double unchanged_ms = 1e30;
    bool ok = true;
};

FIGURES measure(const std::string& root, int count)
{
    FIGURES f;
    if (!lay_files(root, count)) {
        f.ok = false;
        return f;
    }
    for (int run = 0; run < RUNS; ++run) {
        // The re-syncs of the run before left the list up to date, so it is made stale again
        // outside the timed part; the files themselves stay as they are.
        if (!lay_stale_list(root, count)) {
            f.ok = false;
            return f;
        }
        BENCHCLOCK::time_point t0 = BENCHCLOCK::now();
        int32_t changed = resync_area(AREA, "*.*", true);
        f.resync_ms = std::min(f.resync_ms, ms_since(t0));
        t0 = BENCHCLOCK::now();
        // With the list just refreshed, this pass times the comparison with the disk alone and
        // must report 0 changes.
        int32_t again = resync_area(AREA, "*.*", true);
        f.unchanged_ms = std::min(f.unchanged_ms, ms_since(t0));
        if (changed != count || again != 0) f.ok = false;
    }
    return f;
}

}  // namespace

int main()
{
    std::string root = open_file_base_drive(TOPIC, "vl_filemaint_bench", state);
    if (root.empty()) return bench_status();
    FIGURES small = measure(root, 1000);
    FIGURES large = measure(root, 10000);
    std::filesystem::remove_all(root);
    // The times count only if every run changed exactly count entries and then none.
    if (!small.ok || !large.ok) {
        cannot_measure(TOPIC, "a re-sync did not refresh every entry, or rewrote an unchanged list");
        return bench_status();
    }
    print_baseline(TOPIC, "re-sync of 1,000 files", small.resync_ms, "ms");
    print_figure(TOPIC, "re-sync of 10,000 files", large.resync_ms, "ms", RESYNC_LIMIT_MS);
    print_ratio(TOPIC, "re-sync of 10,000 files", large.resync_ms, "at 1,000", small.resync_ms, "ms", LINEAR_LIMIT);
    print_ratio(TOPIC, "re-sync of 10,000 unchanged files", large.unchanged_ms, "at 1,000", small.unchanged_ms, "ms",
                LINEAR_LIMIT);
    return bench_status();
}
