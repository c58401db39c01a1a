// Tagging 100 files into the download queue from an area of 10,000 and of
// 100,000 entries (target: linear in the list at most).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_drive.h"
#include "files/areas/area_records.h"
#include "files/downloadcmds/download_commands.h"
#include "files/lists/file_lists.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/host_clock.h"
#include "store/records/runstate.h"

namespace {

constexpr const char* TOPIC = "downloads";
constexpr double LINEAR_LIMIT = 15.0;
constexpr int RUNS = 3;
constexpr int TAGGED = 100;
constexpr int16_t AREA = 1;

RUNSTATE state;

bool lay_area(const std::string& root, int count)
{
    FILEAREA a;
    set_file_area_defaults(&a, AREA, 0);
    std::string list;
    list.reserve(static_cast<size_t>(count) * sizeof(FILEENTRY));
    for (int i = 0; i < count; ++i) {
        FILEENTRY e{};
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.ZIP", i);
        set_text_field(e.path, (std::string("C:\\UP\\") + name).c_str());
        set_text_field(e.description, "a file of the benchmark");
        set_text_field(e.uploader, "Uploader");
        e.size = 1000 + i;
        e.ext_desc_offset = -1;
        e.flags = FILEENTRY_VALID;
        list.append(reinterpret_cast<const char*>(&e), sizeof e);
    }
    return put(root + "/FB/1.inf", std::string(reinterpret_cast<const char*>(&a), sizeof a)) &&
           put(root + "/FB/1.lst", list);
}

// The best time of a tag line of 100 numbers spread over the list; -1 when
// the queue did not end up with all of them.
double measure(const std::string& root, int count)
{
    if (!lay_area(root, count)) return -1;
    std::string line;
    for (int i = 0; i < TAGGED; ++i) line += std::to_string(1 + i * (count / TAGGED)) + (i + 1 < TAGGED ? "," : "");
    FILEAREA area;
    if (load_file_area(&area, AREA) != 0) return -1;
    double best = 1e9;
    for (int run = 0; run < RUNS; ++run) {
        clear_batch_queue();
        char path[AREA_PATH_MAX] = "";
        make_file_area_path(path, AREA, FAPATH_LST);
        auto t0 = BENCHCLOCK::now();
        FILE* list = shared_open(path, "rb");
        if (list == nullptr) return -1;
        QUEUETOTALS totals = queue_totals();
        tag_numbers(line.c_str(), list, &area, AREA, &totals, 1.0f);
        std::fclose(list);
        QUEUETOTALS after = queue_totals();
        best = std::min(best, ms_since(t0));
        if (after.count != TAGGED || batch_queue_length() != TAGGED) return -1;
    }
    clear_batch_queue();
    return best;
}

}  // namespace

int main()
{
    std::string root = open_file_base_drive(TOPIC, "vl_downloads_bench", state);
    if (root.empty()) return bench_status();
    // A caller who is no co-sysop: the files cost and count against the
    // limits (the area's free-file condition is the co-sysop's).
    set_text_field(state.config.cosysop_sacs, "s200");
    state.session.user.online_sl = 10;
    state.session.mode = 0x400;  // a local call: the output goes to the screen only
    state.session.logon_time = static_cast<int32_t>(host_now());
    state.session.time_limit = 86400;
    state.session.kb_per_day = -1;
    state.session.event_time = -1;
    double small = measure(root, 10000);
    double large = measure(root, 100000);
    std::filesystem::remove_all(root);
    if (small < 0 || large < 0) {
        cannot_measure(TOPIC, "the tag line did not queue all %d files", TAGGED);
        return bench_status();
    }
    print_baseline(TOPIC, "tag and queue 100 files at 10,000 entries", small, "ms");
    print_ratio(TOPIC, "tag and queue 100 files at 100,000 entries", large, "at 10,000", small, "ms", LINEAR_LIMIT);
    return bench_status();
}
