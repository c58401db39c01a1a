/*
 * Sorts area lists and brings the sizes and dates in them into line with the disk. The options
 * choose one area or the whole set, and each area is then handled by itself. A re-sync holds the
 * list, updates the entries in memory and writes them back only after a change. Its look-ups go
 * through a cache of directory contents that lives for one area's run, with a direct search for
 * paths the cache can't answer.
 */
#include "files/lists/list_commands.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/areas/area_records.h"
#include "files/lists/file_lists.h"
#include "layouts/prompt_numbers.h"
#include "platform/host/dos_find.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_files.h"
#include "session/prompts/prompt_output.h"
#include "store/fileareas/file_areas.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

constexpr int16_t FILESPEC_CHARS = 15;

void report_unopened(int16_t area)
{
    char path[AREA_PATH_MAX] = "";
    make_file_area_path(path, area, FAPATH_LST);
    log_file_error(path, 13);
}

// The entry takes the size (-1: no file) and date found on disk; whether
// either changed.
bool take_disk_state(FILEENTRY* e, int32_t size, int32_t date)
{
    // Compared before the fields are overwritten; a re-sync counts these answers to decide whether
    // to rewrite the list.
    bool changed = size != e->size || date != e->file_date;
    e->size = size;
    e->file_date = date;
    return changed;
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
        // The switch is cut out so that only the area is left: "12 /T=3" gives key 3 and "12 ",
        // "/T=3 12" gives " 12", and strtol reads both as area 12.
        rest.erase(t, blank == std::string::npos ? std::string::npos : blank - t);
    }
    std::vector<int16_t> areas;
    if (strncasecmp(rest.c_str(), "all", 3) == 0) {
        areas = find_file_area_numbers(FAPATH_ALL_INF);
    } else {
        char* end = nullptr;
        long n = strtol(rest.c_str(), &end, 10);
        // If end is still at the start, strtol read no number, and the current area is used.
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
        // The first failure ends the run; areas sorted before it stay sorted.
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
    // Starts as the entry's own date, so a missing file changes only the size to -1, and an entry
    // already at -1 counts as unchanged.
    int32_t date = e->file_date;
    DOSFIND found;
    // A path with wildcards could match some other file, so it is not looked up and gets size -1.
    if (strpbrk(e->path, "*?") == nullptr && find_first(e->path, 0, &found) == 0) {
        size = found.size;
        date = static_cast<int32_t>(get_ffblk_time(&found));
        find_close(&found);
    }
    return take_disk_state(e, size, date);
}

namespace {

// What one directory holds, read once: the normal files by their upper-case
// names, with the size and DOS date a look-up of each would give. A re-sync
// asks it instead of searching the directory once per entry, which is
// linear in the entries rather than in entries times files.
struct DIRFILES {
    std::unordered_map<std::string, std::pair<int32_t, int32_t>> files;  // size, date
};

std::string upper_text(const char* text, size_t length)
{
    std::string out(text, length);
    for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return out;
}

const DIRFILES& directory_files(std::unordered_map<std::string, DIRFILES>* cache, const std::string& dir)
{
    auto found = cache->find(dir);
    if (found != cache->end()) return found->second;
    // Entered in the cache before the search, so a directory where nothing is found isn't searched
    // again. References to unordered_map elements stay valid when later directories are added.
    DIRFILES& d = (*cache)[dir];
    DOSFIND f;
    std::string pattern = dir + "*.*";
    for (int r = find_first(pattern.c_str(), 0, &f); r == 0; r = find_next(&f))
        d.files.emplace(upper_text(f.name, strlen(f.name)),
                        std::make_pair(f.size, static_cast<int32_t>(get_ffblk_time(&f))));
    return d;
}

// refresh_entry_from_disk through the directory read once.
bool refresh_from_directory(FILEENTRY* e, std::unordered_map<std::string, DIRFILES>* cache)
{
    const char* base = get_base_name(e->path);
    if (strpbrk(base, "*?") != nullptr || base[0] == '\0') return refresh_entry_from_disk(e);
    // For "c:\files\a.zip" the first 9 characters, upper-cased to "C:\FILES\", are the key, so
    // paths that differ only in case share one directory search.
    const DIRFILES& d = directory_files(cache, upper_text(e->path, static_cast<size_t>(base - e->path)));
    int32_t size = -1;
    int32_t date = e->file_date;
    auto it = d.files.find(upper_text(base, strlen(base)));
    if (it != d.files.end()) {
        size = it->second.first;
        date = it->second.second;
    }
    return take_disk_state(e, size, date);
}

}  // namespace

int32_t resync_area(int16_t area, const char* spec, bool include_cd_rom)
{
    FILEAREA record;
    if (load_file_area(&record, area) != 0) return 0;
    if ((record.flags & FILEAREA_CD_ROM) && !include_cd_rom) return 0;
    FILE* held = nullptr;
    std::vector<FILEENTRY> entries;
    int r = hold_file_list(area, &held, &entries);
    if (r == LIST_NOT_OPENED) return -1;
    // The list is open in this case and has to be closed. Giving up here also means that entries
    // from an incomplete read are not written back.
    if (r == LIST_SHORT_TAIL) {
        fclose(held);
        return -1;
    }
    int32_t changed = 0;
    std::unordered_map<std::string, DIRFILES> cache;
    for (FILEENTRY& e : entries)
        if (match_file_spec(spec, e.path) && refresh_from_directory(&e, &cache)) ++changed;
    if (held != nullptr) {
        // Written while held is still open, so the hold spans reading, changing and rewriting.
        if (changed != 0 && replace_file_list(area, entries) != LIST_OK) changed = -1;
        fclose(held);
    }
    return changed;
}

int16_t resync_file_lists(const char* options)
{
    if (strcasecmp(options, "all") == 0) {
        // A failed area is reported and the run goes on; the result is 1 either way.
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
    // With true, a current area on CD-ROM is refreshed as well, while the "all" form passes it
    // over.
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
