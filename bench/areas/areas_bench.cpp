// The area choice with 1,000 message areas in 50 groups: the cost of the
// access map and of one area change (target: under a millisecond each),
// and of one pass of the area list.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_drive.h"
#include "layouts/grouprec.h"
#include "layouts/text_field.h"
#include "messages/areaidx/area_choice.h"
#include "platform/host/dos_path.h"
#include "store/areaidx/area_index.h"
#include "store/msgbase/msgbase.h"
#include "store/records/runstate.h"

namespace {

// Times the access map, area changes and the area list on a board it builds itself on a scratch
// drive. lay_board writes the areas, their index and the group names; main then puts the caller in
// a group, checks that the map opens the expected number of areas, and only then starts timing.
// The timed loops run one after another on the same state, and no figure is printed unless enough
// of the area changes moved.
constexpr const char* TOPIC = "areas";
constexpr int GROUPS = 50;
constexpr int REPEATS = 2000;
constexpr double CHANGE_LIMIT_MS = 1.0;

// The measured functions take no state argument; main sets the caller's level, group and area
// here, after handing it to open_bench_drive.
RUNSTATE state;

bool lay_board(const std::string& root)
{
    std::vector<AREAIDX> entries;
    for (int16_t n = 0; n < AREA_COUNT; ++n) {
        MSGAREA a{};
        init_msg_area(&a, n, 0);
        char name[32];
        std::snprintf(name, sizeof name, "Area %d", n);
        set_text_field(a.name, name);
        // Every fourth area of a group asks for a level above the caller's.
        set_text_field(a.access_sacs, n / GROUPS % 4 == 3 ? "S100" : "S10|F1");
        // Every group slot gets the same number, so an area belongs to one group only: areas 7,
        // 57, 107 and so on up to 957 to group 7.
        for (uint8_t& g : a.groups) g = static_cast<uint8_t>(n % GROUPS);
        if (create_msg_area(n, &a) != MSG_OK) return false;
        AREAIDX e{};
        // An index entry begins with the same AREA_HEAD_SIZE bytes as the area record, so the two
        // layouts must agree over that length.
        std::memcpy(&e, &a, AREA_HEAD_SIZE);
        e.area = n;
        entries.push_back(e);
    }
    if (write_area_index(AREA_KIND_MSG, entries) != 0) return false;
    // The file gets the full GROUP_COUNT records; those from GROUPS on stay zeroed, without a
    // name.
    std::vector<GROUPREC> groups(GROUP_COUNT, GROUPREC{});
    for (int g = 0; g < GROUPS; ++g) {
        char name[32];
        std::snprintf(name, sizeof name, "Group %d", g);
        set_text_field(groups[g].name, name);
    }
    FILE* f = std::fopen((root + "/groups.msg").c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(groups.data(), sizeof(GROUPREC), groups.size(), f) == groups.size();
    // The close comes first in the test so that it happens after a short write too, and its own
    // result catches data that failed to reach the file.
    return std::fclose(f) == 0 && ok;
}

// Mean over REPEATS calls, so 400 ms in all gives 0.2 ms; a single slow call does not show. The
// call's index is passed on for loops that vary their input.
template <typename F>
double per_call_ms(F&& f)
{
    auto t0 = BENCHCLOCK::now();
    for (int i = 0; i < REPEATS; ++i) f(i);
    return ms_since(t0) / REPEATS;
}

}  // namespace

int main()
{
    std::string root = open_bench_drive(TOPIC, "vl_areas_bench", state);
    if (root.empty()) return bench_status();
    // Set before lay_board, whose calls to create_msg_area and write_area_index pass no directory.
    set_text_field(state.config.msgbase_dir, "C:\\");
    set_text_field(state.config.system_dir, "C:\\");
    state.session.user.online_sl = 50;
    if (!lay_board(root)) {
        cannot_measure(TOPIC, "the board of %d areas cannot be laid in %s", AREA_COUNT, root.c_str());
        std::filesystem::remove_all(root);
        return bench_status();
    }
    state.session.msg_group = 7;
    state.session.msg_area = 7;

    AREAMAP map{};
    int last = build_area_access_map(AREA_KIND_MSG, &map);
    int open = 0;
    for (int n = 0; n < AREA_COUNT; ++n) open += map.open(n) ? 1 : 0;
    // A group has 1,000 / 50 = 20 areas. Those with n / 50 % 4 == 3 need level 100 against the
    // caller's 50, which shuts 5 and leaves 15 open; in group 7, area 157 is shut while 57 and 107
    // are open. With another count the timings would describe a different workload.
    if (last < 0 || open != AREA_COUNT / GROUPS * 3 / 4) {
        cannot_measure(TOPIC, "the access map opens %d areas, not %d", open, AREA_COUNT / GROUPS * 3 / 4);
        std::filesystem::remove_all(root);
        return bench_status();
    }
    double map_ms = per_call_ms([&](int) { build_area_access_map(AREA_KIND_MSG, &map); });
    double wide_ms = per_call_ms([&](int) { build_area_access_map(AREA_KIND_MSG + AREA_MAP_ALL_GROUPS, &map); });
    // Shared by both area change loops, so it can reach 4,000; below 2,000 no figures are printed.
    int moved = 0;
    double next_ms = per_call_ms([&](int) { moved += select_area(AREA_KIND_MSG, "next", 0) > 0 ? 1 : 0; });
    // Typed numbers alternate between two open areas of group 7.
    double jump_ms = per_call_ms([&](int i) { moved += select_area(AREA_KIND_MSG, "", i % 2 ? -57 : -107) > 0; });
    double list_ms = per_call_ms([&](int) { list_areas(AREA_KIND_MSG, nullptr, AREA_LIST_ONLY, nullptr, nullptr); });
    std::filesystem::remove_all(root);
    if (moved < REPEATS) {
        cannot_measure(TOPIC, "only %d of %d area changes moved", moved, 2 * REPEATS);
        return bench_status();
    }
    print_figure(TOPIC, "access map of the current group, 1,000 areas", map_ms, "ms", CHANGE_LIMIT_MS);
    print_figure(TOPIC, "access map of every allowed group, 1,000 areas", wide_ms, "ms", CHANGE_LIMIT_MS);
    print_figure(TOPIC, "area change by the next key", next_ms, "ms", CHANGE_LIMIT_MS);
    print_figure(TOPIC, "area change by number", jump_ms, "ms", CHANGE_LIMIT_MS);
    // Printed without a limit, for information only.
    std::printf("%s  area list of one group (20 areas of 1,000): %.3f ms\n", TOPIC, list_ms);
    return bench_status();
}
