// File lists of 10,000 and 100,000 entries: the first page of a listing
// (target under 10 ms at 100,000), a three-term search of every area, a
// new-file scan and a sort (targets: linear in the entries).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_drive.h"
#include "files/areas/area_records.h"
#include "files/entries/file_entry_display.h"
#include "files/listings/listings.h"
#include "files/lists/file_lists.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "session/prompts/prompt_store.h"
#include "store/records/runstate.h"

namespace {

constexpr const char* TOPIC = "filelists";
constexpr int PAGE_ENTRIES = 23;
constexpr double FIRST_PAGE_LIMIT_MS = 10.0;
constexpr double LINEAR_LIMIT = 15.0;
// n log n from 10,000 to 100,000 entries is 12.5 times; half as much again
// for the noise of a shared machine.
constexpr double SORT_LIMIT = 18.75;
constexpr int RUNS = 3;  // each figure is the best of three
constexpr int32_t FIRST_DATE = 1600000000;
constexpr int16_t AREA = 1;
const char* const WORDS[] = {"alpha", "beta",    "gamma", "delta",   "shareware",
                             "game",  "utility", "text",  "archive", "demo"};

RUNSTATE state;

std::string area_record(int16_t n)
{
    FILEAREA a;
    set_file_area_defaults(&a, n, 0);
    return std::string(reinterpret_cast<const char*>(&a), sizeof a);
}

// Area AREA with count entries; areas 0 and 2 hold ten each.
bool lay_lists(const std::string& root, int count)
{
    for (int16_t n : {0, 2}) {
        std::string list;
        for (int i = 0; i < 10; ++i) {
            FILEENTRY e{};
            set_text_field(e.path, ("C:\\UP\\SMALL" + std::to_string(i) + ".ZIP").c_str());
            set_text_field(e.description, "a small file");
            e.ext_desc_offset = -1;
            e.flags = FILEENTRY_VALID;
            list.append(reinterpret_cast<const char*>(&e), sizeof e);
        }
        if (!put(root + "/FB/" + std::to_string(n) + ".inf", area_record(n))) return false;
        if (!put(root + "/FB/" + std::to_string(n) + ".lst", list)) return false;
    }
    std::string inf = area_record(AREA);
    std::string list;
    list.reserve(static_cast<size_t>(count) * sizeof(FILEENTRY));
    unsigned seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        FILEENTRY e{};
        char name[16];
        std::snprintf(name, sizeof name, "F%07u.ZIP", (seed >> 8) % 10000000u);
        set_text_field(e.path, (std::string("C:\\UP\\") + name).c_str());
        std::string desc = std::string(WORDS[seed % 10]) + " " + WORDS[(seed >> 4) % 10] + " " +
                           WORDS[(seed >> 9) % 10] + " file number " + std::to_string(i);
        set_text_field(e.description, desc.c_str());
        set_text_field(e.uploader, "Uploader");
        if (i % 100 == 99) set_text_field(e.password, "*hidden");
        e.upload_date = FIRST_DATE + i * 60;
        e.size = 1000 + i;
        e.ext_desc_offset = -1;
        if (i % 50 == 7) {
            e.ext_desc_offset = static_cast<int32_t>(inf.size());
            inf +=
                std::string("More about it: ") + WORDS[(seed >> 13) % 10] + " and " + WORDS[(seed >> 17) % 10] + "\n\n";
            inf += '\0';
        }
        e.flags = FILEENTRY_VALID;
        list.append(reinterpret_cast<const char*>(&e), sizeof e);
    }
    return put(root + "/FB/1.inf", inf) && put(root + "/FB/1.lst", list);
}

// The first page of the area's listing: the list opened, the first entries
// the caller may see shown through the file list format.
int first_page()
{
    FILEAREA area;
    load_file_area(&area, AREA);
    char path[AREA_PATH_MAX] = "";
    make_file_area_path(path, AREA, FAPATH_LST);
    FILE* list = shared_open(path, "rb");
    if (!list) return 0;
    int shown = 0;
    FILEENTRY e;
    for (int32_t n = 1; shown < PAGE_ENTRIES && read_list_entry(list, n, &e); ++n) {
        if (!entry_visible(e, area)) continue;
        display_file_entry(":170", &e, n, AREA, 0, 0);
        ++shown;
    }
    std::fclose(list);
    return shown;
}

struct FIGURES {
    double page_ms, search_ms, scan_ms, sort_ms;
    bool ok;
};

FIGURES measure(const std::string& root, int count)
{
    FIGURES f{0, 0, 0, 0, false};
    if (!lay_lists(root, count)) return f;
    auto t0 = BENCHCLOCK::now();
    int shown = 0;
    constexpr int PAGE_REPEATS = 20;
    for (int i = 0; i < PAGE_REPEATS; ++i) shown += first_page();
    f.page_ms = ms_since(t0) / PAGE_REPEATS;
    int found = 0, scanned = 0, sorted = LIST_OK;
    f.search_ms = f.scan_ms = f.sort_ms = 1e9;
    FILEAREA area;
    load_file_area(&area, AREA);
    for (int run = 0; run < RUNS; ++run) {
        t0 = BENCHCLOCK::now();
        found += search_lists_for("alpha and (beta or gamma)", "sall");
        f.search_ms = std::min(f.search_ms, ms_since(t0));
        t0 = BENCHCLOCK::now();
        scanned += list_area_entries(&area, FIRST_DATE + count / 2 * 60, AREA, "");
        f.scan_ms = std::min(f.scan_ms, ms_since(t0));
        // Every run sorts a list in another order: by name, then by cost
        // highest first, then by name again.
        t0 = BENCHCLOCK::now();
        int r = sort_area_list(AREA, run == 1 ? FSORT_COST_DOWN : FSORT_NAME);
        f.sort_ms = std::min(f.sort_ms, ms_since(t0));
        if (r != LIST_OK) sorted = r;
    }
    f.ok = shown == PAGE_REPEATS * PAGE_ENTRIES && found == RUNS && scanned == RUNS && sorted == LIST_OK;
    return f;
}

}  // namespace

int main()
{
    std::string root = open_file_base_drive(TOPIC, "vl_filelists_bench", state);
    if (root.empty()) return bench_status();
    state.session.user.online_sl = 10;
    state.session.mode = 0x400;  // a local call: the output goes to the screen only
    std::string prompts = ":file list format:/DATA0 /DATA22 /DATA13 /TIME4\"%m/%d/%y\" /DATA2\x1cn/DATA29\r\n"
                          ":file list header:Files in /DATA0\x1cn\r\n"
                          ":file list footer:/DATA0 files\x1cn\r\n"
                          ":searching files:Searching /DATA0\x1cn\r\n";
    if (!put(root + "/PROMPTS.TXT", prompts) || load_prompts_from("C:\\PROMPTS.TXT") != PROMPTLOAD_OK) {
        cannot_measure(TOPIC, "the list prompts cannot be loaded");
        std::filesystem::remove_all(root);
        return bench_status();
    }
    FIGURES small = measure(root, 10000);
    FIGURES large = measure(root, 100000);
    std::filesystem::remove_all(root);
    if (!small.ok || !large.ok) {
        cannot_measure(TOPIC, "a listing, search, scan or sort did not do its work");
        return bench_status();
    }
    print_baseline(TOPIC, "first page at 10,000 entries", small.page_ms, "ms");
    print_figure(TOPIC, "first page at 100,000 entries", large.page_ms, "ms", FIRST_PAGE_LIMIT_MS);
    print_ratio(TOPIC, "search of every area at 100,000 entries", large.search_ms, "at 10,000", small.search_ms, "ms",
                LINEAR_LIMIT);
    print_ratio(TOPIC, "new-file scan at 100,000 entries", large.scan_ms, "at 10,000", small.scan_ms, "ms",
                LINEAR_LIMIT);
    print_ratio(TOPIC, "sort at 100,000 entries", large.sort_ms, "at 10,000", small.sort_ms, "ms", SORT_LIMIT);
    return bench_status();
}
