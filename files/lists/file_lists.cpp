/*
 * Decides which areas and entries the current caller may meet. An entry is weighed by its
 * validation flag, password and description, an area by its groups and Access SACS. The area walk
 * keeps its place in an AREAWALK between calls, so end_search_areas must follow the last one, even
 * when the walk is cut short.
 */
#include "files/lists/file_lists.h"

#include <strings.h>

#include <cstring>

#include "files/areas/area_records.h"
#include "layouts/prompt_numbers.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/prompt_output.h"
#include "session/providers/message_base.h"
#include "session/sacs/sacs.h"
#include "store/fileareas/file_areas.h"
#include "store/records/runstate.h"

namespace {

constexpr int GROUP_KIND_FILE = 1;
constexpr int16_t FILE_PASSWORD_CHARS = 17;

}  // namespace

int16_t check_entry_password(const FILEENTRY* entry, int16_t ask)
{
    if (!ask) return entry->password[0] == '*' ? 0 : 1;
    const char* password = entry->password[0] == '*' ? entry->password + 1 : entry->password;
    // A password of "*" alone is empty past its star, so nothing is asked and the entry passes.
    if (password[0] == '\0') return 1;
    print_prompt_fmt(PROMPT_CHECK_FILE_PASSWORD, "%s", get_base_name(entry->path));
    char typed[FILE_PASSWORD_CHARS + 1] = "";
    input_line(typed, FILE_PASSWORD_CHARS);
    return strcasecmp(typed, password) == 0 ? 1 : 0;
}

bool entry_visible(const FILEENTRY& entry, const FILEAREA& area)
{
    if ((entry.flags & FILEENTRY_VALID) == 0 && !sacs_test(area.view_unval_sacs, 0)) return false;
    if (!check_entry_password(&entry, 0)) return false;
    return entry.description[0] != '\\' || is_cosysop();
}

int16_t area_in_groups(const uint8_t groups[4], const uint8_t* map)
{
    for (int i = 0; i < 4; ++i) {
        uint8_t g = groups[i];
        // Group 19 is bit 3 of byte 2 in the map: 19 / 8 = 2, 19 % 8 = 3.
        if (map != nullptr ? (map[g / 8] >> (g % 8) & 1) != 0 : g == run_state().session.file_group) return 1;
    }
    return 0;
}

int16_t next_search_area(FILEAREA* area, AREAWALK* walk, int16_t* number, int16_t all)
{
    // Null numbers mark the first call; the area numbers and the map are built once here and serve
    // the rest of the walk.
    if (walk->numbers == nullptr) {
        walk->numbers = new std::vector<int16_t>();
        walk->next = 0;
        if (walk->use_map) message_base().build_group_access_map(GROUP_KIND_FILE, walk->map);
        *walk->numbers = find_file_area_numbers(FAPATH_ALL_INF);
    }
    while (walk->next < walk->numbers->size()) {
        int16_t n = (*walk->numbers)[walk->next++];
        // An area whose record can't be loaded is skipped; next has already moved on, so it isn't
        // tried again.
        if (load_file_area(area, n) != 0) continue;
        // "All" widens the walk to every group, never past an area's
        // Access SACS.
        if ((all || area_in_groups(area->groups, walk->use_map ? walk->map : nullptr)) &&
            sacs_test(area->access_sacs, 0)) {
            *number = n;
            return 1;
        }
    }
    return 0;
}

void end_search_areas(AREAWALK* walk)
{
    delete walk->numbers;
    walk->numbers = nullptr;
}
