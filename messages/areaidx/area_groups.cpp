/*
 * Decides which area groups a caller may use and moves the caller between them. Group work starts
 * by loading the group file into a GROUPFILE, whose named and passes tests decide whether a group
 * counts; without a file the code falls back to group 0 or to full access. select_group settles on
 * a group number, then pick_area_for_group moves the current area into that group, and the group
 * itself is stored last, so that area and group stay in step. set_start_group makes the first
 * choice at logon.
 */
#include "messages/areaidx/area_groups.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/config.h"
#include "layouts/prompt_numbers.h"
#include "messages/areaidx/area_choice.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/logon/logon.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_output.h"
#include "session/sacs/sacs.h"
#include "store/areaidx/area_index.h"
#include "store/areaidx/group_file.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

// The group file of a kind, all 256 records; a short file leaves the
// records past its end undefined (zero). False when there is no file.
struct GROUPFILE {
    // The methods below index this directly, so callers go on with a GROUPFILE after load has
    // returned true and not before.
    std::vector<GROUPREC> records;
    bool load(int kind) { return load_group_file(kind, &records); }
    bool named(int g) const { return g >= 0 && g < GROUP_COUNT && records[g].name[0] != '\0'; }
    // Has no range check of its own, so g must be known to be 0..255. With allow_input 0 the test
    // is silent; with 1 the caller may be asked.
    bool passes(int g, int allow_input) const
    {
        // The SACS field may fill its bytes without a terminating zero, so it is copied into a
        // buffer one byte longer and ended there.
        char sacs[sizeof records[g].sacs + 1];
        std::memcpy(sacs, records[g].sacs, sizeof records[g].sacs);
        sacs[sizeof records[g].sacs] = '\0';
        return sacs_test(sacs, allow_input) != 0;
    }
    std::string name(int g) const { return std::string(records[g].name, strnlen(records[g].name, 31)); }
};

// The kind marker argument of the group prompts: absent for message groups.
const char* kind_marker(int kind) { return kind == AREA_KIND_MSG ? nullptr : "F"; }

// Prints two groups to a row: a usable group is held back as the left half until the next one
// supplies the right half. With groups 0, 2 and 5 usable, 0 and 2 share a row and 5 is printed
// alone with three arguments.
void list_groups(int kind, const GROUPFILE& file)
{
    begin_list_output();
    const char* marker = kind_marker(kind);
    // Message groups pass an empty string here, which keeps the number and name arguments in the
    // same positions for both kinds.
    const char* head[1] = {marker ? marker : ""};
    print_prompt_data(PROMPT_LIST_GROUPS_HDR, marker ? 1 : 0, head);
    std::string left_number;
    std::string left_name;
    bool pending = false;
    for (int g = 0; g < GROUP_COUNT && !(out_state.flags & OUTF_ABORTED); ++g) {
        if (!file.named(g) || !file.passes(g, 0)) continue;
        std::string number = std::to_string(g);
        if (!pending) {
            left_number = number;
            left_name = file.name(g);
            pending = true;
            continue;
        }
        std::string name = file.name(g);
        const char* args[5] = {head[0], left_number.c_str(), left_name.c_str(), number.c_str(), name.c_str()};
        print_prompt_data(PROMPT_LIST_GROUPS_FMT, 5, args);
        pending = false;
    }
    if (pending && !(out_state.flags & OUTF_ABORTED)) {
        const char* args[3] = {head[0], left_number.c_str(), left_name.c_str()};
        print_prompt_data(PROMPT_LIST_GROUPS_FMT, 3, args);
    }
}

bool word_is(const char* options, const char* word) { return strcasecmp(options, word) == 0; }

// A group the caller named by number: it must have a name and pass its SACS
// (the caller may be asked); else prompt 122 and -1.
int named_group(const GROUPFILE& file, int g)
{
    // Returns without a prompt, and keeps passes from being called with a number outside the
    // records.
    if (g < 0 || g >= GROUP_COUNT) return -1;
    if (!file.named(g) || !file.passes(g, 1)) {
        print_prompt(PROMPT_ACCESS_DENIED);
        return -1;
    }
    return g;
}

}  // namespace

void build_group_access_map(int kind, GROUPMAP* map)
{
    GROUPFILE file;
    if (!file.load(kind)) {
        // With all bits set, has() is true for each group 0..255.
        std::memset(map->bits, 0xFF, sizeof map->bits);
        return;
    }
    std::memset(map->bits, 0, sizeof map->bits);
    // The map starts empty and gains a bit per usable group: group 10 sets bit 2 of byte 1.
    for (int g = 0; g < GROUP_COUNT; ++g)
        if (file.named(g) && file.passes(g, 0))
            map->bits[g / 8] = static_cast<uint8_t>(map->bits[g / 8] | 1u << (g % 8));
}

void get_group_name(int kind, char* dest, size_t size)
{
    if (size == 0) return;
    dest[0] = '\0';
    GROUPFILE file;
    if (!file.load(kind)) return;
    std::snprintf(dest, size, "%s", file.name(current_group_of(kind)).c_str());
}

int pick_area_for_group(int group, int kind)
{
    std::vector<AREAIDX> entries;
    if (load_area_index(kind, &entries) != AREAIDX_OK) return -1;
    auto lists = [group](const AREAIDX& e) {
        for (uint8_t g : e.groups)
            if (g == group) return true;
        return false;
    };
    // The current area stays when it already lists the group; its access is not tested again here.
    for (const AREAIDX& e : entries)
        if (e.area == current_area_of(kind) && lists(e)) return 0;
    // Otherwise the first area in index order that lists the group and admits the caller silently
    // becomes current. When none does, the current area is left unchanged.
    for (const AREAIDX& e : entries) {
        if (!lists(e) || !passes_area_access(&e, 0)) continue;
        current_area_of(kind) = static_cast<uint16_t>(e.area);
        return 0;
    }
    return 1;
}

void select_group(int kind, const char* options)
{
    if (!options) options = "";
    RUNSTATE& rs = run_state();
    int now = current_group_of(kind);
    // In group 0 the current area is noted in the user record first, before a switch can replace
    // it.
    if (now == 0) {
        if (kind == AREA_KIND_MSG)
            rs.session.user.last_msg_area = rs.session.msg_area;
        else
            rs.session.user.last_file_area = rs.session.file_area;
    }
    GROUPFILE file;
    if (!file.load(kind)) {
        current_group_of(kind) = 0;
        return;
    }
    int to = -1;
    // zero_counts lets group 0 take part without a name, but its SACS must still pass.
    auto usable = [&file](int g, bool zero_counts) {
        return (file.named(g) || (zero_counts && g == 0)) && file.passes(g, 0);
    };
    if (options[0] >= '0' && options[0] <= '2') {
        to = std::atoi(options);
    } else if (word_is(options, "next") || word_is(options, "prev")) {
        bool next = word_is(options, "next");
        if (next) {
            // Searches upwards, then wraps round to 0. With 0, 3 and 7 usable, next goes from 3 to
            // 7 and from 7 to 0; coming back to the present group means no change.
            for (int g = now + 1; g < GROUP_COUNT && to < 0; ++g)
                if (usable(g, false)) to = g;
            for (int g = 0; g <= now && to < 0; ++g)
                if (usable(g, true)) to = g;
        } else {
            for (int g = now - 1; g >= 0 && to < 0; --g)
                if (usable(g, true)) to = g;
            for (int g = GROUP_COUNT - 1; g >= now && to < 0; --g)
                if (usable(g, false)) to = g;
        }
        // The search tests silently; the group it settled on is tested once more with questions
        // allowed.
        if (to >= 0 && to != now && !file.passes(to, 1)) to = -1;
    } else if (word_is(options, "list")) {
        list_groups(kind, file);
        return;
    } else if (options[0] == '/') {
        to = named_group(file, std::atoi(options + 1));
    } else {
        list_groups(kind, file);
        // If the caller stopped the list, the flag is still set; clearing it lets the question
        // below be shown.
        out_state.flags &= static_cast<uint16_t>(~OUTF_ABORTED);
        const char* marker = kind_marker(kind);
        print_prompt_data(PROMPT_ENTER_GROUP, marker ? 1 : 0, &marker);
        char line[8] = "";
        input_line(line, 3);
        to = line[0] >= '0' && line[0] <= '9' ? named_group(file, std::atoi(line)) : -1;
    }
    // Keeps the byte cast below in range: 299 is dropped here, where the cast would turn it into
    // 43.
    if (to == now || to < 0 || to >= GROUP_COUNT) return;
    // The area moves first, and the group is stored if that succeeded. Without an index (-1)
    // nothing changes and nothing is printed.
    int picked = pick_area_for_group(to, kind);
    if (picked == 0) {
        current_group_of(kind) = static_cast<uint8_t>(to);
    } else if (picked == 1) {
        print_prompt(PROMPT_ACCESS_DENIED);
    }
}

int set_start_group(int kind)
{
    const RUNSTATE& rs = run_state();
    GROUPFILE file;
    if (!file.load(kind)) {
        current_group_of(kind) = 0;
        return 0;
    }
    int start = 0;
    if (rs.config.flags & CFGF_SAVE_DEFAULT_AREAS)
        start = kind == AREA_KIND_MSG ? rs.session.user.last_msg_group : rs.session.user.last_file_group;
    // The saved group, or 0, gives way to the first named group the caller passes silently.
    if (!file.named(start) || !file.passes(start, 0)) {
        int found = -1;
        bool any_named = false;
        for (int g = 0; g < GROUP_COUNT && found < 0; ++g) {
            if (!file.named(g)) continue;
            any_named = true;
            if (file.passes(g, 0)) found = g;
        }
        // Logging off needs at least one named group. A file with no names at all leaves the
        // caller in group 0.
        if (found < 0 && any_named) {
            print_prompt(PROMPT_ACCESS_DENIED);
            char reason[48];
            std::snprintf(reason, sizeof reason, "can't access any %s groups",
                          kind == AREA_KIND_MSG ? "message" : "file");
            logoff(reason);
            return -1;
        }
        start = found < 0 ? 0 : found;
    }
    current_group_of(kind) = static_cast<uint8_t>(start);
    return 0;
}
