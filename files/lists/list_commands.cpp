#include "files/lists/list_commands.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "files/areas/file_areas.h"
#include "files/lists/file_lists.h"
#include "layouts/prompt_numbers.h"
#include "platform/host/dos_find.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"
#include "session/paths/logs.h"
#include "session/prompts/prompt_output.h"
#include "session/runstate.h"

namespace {

constexpr int16_t FILESPEC_CHARS = 15;

void report_unopened(int16_t area)
{
    char path[AREA_PATH_MAX] = "";
    make_file_area_path(path, area, FAPATH_LST);
    log_file_error(path, 13);
}

}  // namespace

int16_t sort_file_lists(const char* options)
{
    std::string rest = options;
    uint16_t key = FSORT_NAME;
    size_t t = rest.find("/T=");
    if (t != std::string::npos) {
        key = static_cast<uint16_t>(strtoul(rest.c_str() + t + 3, nullptr, 10));
        size_t blank = rest.find(' ', t);
        rest.erase(t, blank == std::string::npos ? std::string::npos : blank - t);
    }
    std::vector<int16_t> areas;
    if (strncasecmp(rest.c_str(), "all", 3) == 0) {
        areas = find_file_area_numbers(FAPATH_ALL_INF);
    } else {
        char* end = nullptr;
        long n = strtol(rest.c_str(), &end, 10);
        areas.push_back(end != rest.c_str() ? static_cast<int16_t>(n)
                                            : static_cast<int16_t>(run_state().session.file_area));
        if (areas[0] < 0 || areas[0] > FILE_AREA_MAX) areas.clear();
    }
    if (areas.empty()) {
        print_prompt(PROMPT_FSORT2);
        return 0;
    }
    for (int16_t area : areas) {
        int r = sort_area_list(area, key);
        if (r != LIST_OK) {
            report_unopened(area);
            print_prompt(PROMPT_READ_ERROR);
            return 0;
        }
    }
    print_prompt(PROMPT_FSORT4);
    return 1;
}

bool refresh_entry_from_disk(FILEENTRY* e)
{
    int32_t size = -1;
    int32_t date = e->file_date;
    DOSFIND found;
    if (strpbrk(e->path, "*?") == nullptr && find_first(e->path, 0, &found) == 0) {
        size = found.size;
        date = static_cast<int32_t>(get_ffblk_time(&found));
        find_close(&found);
    }
    bool changed = size != e->size || date != e->file_date;
    e->size = size;
    e->file_date = date;
    return changed;
}

int32_t resync_area(int16_t area, const char* spec, bool include_cd_rom)
{
    FILEAREA record;
    if (load_file_area(&record, area) != 0) return 0;
    if ((record.flags & FILEAREA_CD_ROM) && !include_cd_rom) return 0;
    FILE* held = nullptr;
    std::vector<FILEENTRY> entries;
    int r = hold_file_list(area, &held, &entries);
    if (r == LIST_NOT_OPENED) return -1;
    if (r == LIST_SHORT_TAIL) {
        fclose(held);
        return -1;
    }
    int32_t changed = 0;
    for (FILEENTRY& e : entries)
        if (match_file_spec(spec, e.path) && refresh_entry_from_disk(&e)) ++changed;
    if (held != nullptr) {
        if (changed != 0 && replace_file_list(area, entries) != LIST_OK) changed = -1;
        fclose(held);
    }
    return changed;
}

int16_t resync_file_lists(const char* options)
{
    if (strcasecmp(options, "all") == 0) {
        for (int16_t area : find_file_area_numbers(FAPATH_ALL_LST))
            if (resync_area(area, "*.*", false) < 0) report_unopened(area);
        return 1;
    }
    if (strcmp(options, "?") != 0) return 0;
    print_input_prompt(PROMPT_WC_MOD_FILESPEC);
    char spec[FILESPEC_CHARS + 1] = "";
    input_line(spec, FILESPEC_CHARS);
    if (spec[0] == '\0' || run_state().session.logged_off) return 0;
    for (char* p = spec; *p; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    int16_t area = static_cast<int16_t>(run_state().session.file_area);
    if (resync_area(area, spec, true) < 0) {
        report_unopened(area);
        print_prompt(PROMPT_READ_ERROR);
        return 0;
    }
    return 1;
}

int sort_files_command(MENUCMD* command)
{
    sort_file_lists(command->data);
    return FEATURE_DONE;
}

int resync_files_command(MENUCMD* command)
{
    resync_file_lists(command->data);
    return FEATURE_DONE;
}
