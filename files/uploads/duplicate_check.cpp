// Whether a file name is already taken: in one area's list or directory, or
// in any area's list.
#include <strings.h>

#include <string>
#include <vector>

#include "files/areas/area_records.h"
#include "files/lists/file_lists.h"
#include "files/uploads/uploads.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "store/fileareas/file_areas.h"
#include "store/logs/logs.h"

namespace {

// Compares base names, ignoring case, with the entries of area lists to tell whether a name is
// taken. The single-area check can also look in the area's upload directory, while the all-areas
// check reads lists alone and stops at the first match.
constexpr int ERROR_NOT_OPENED = 13;

// -1 when an entry of the open list has the base name, else 0.
int16_t listed_in(FILE* list, const char* name)
{
    if (fseek(list, 0, SEEK_SET) != 0) return 0;
    FILEENTRY e;
    while (fread(&e, sizeof e, 1, list) == 1) {
        seal_file_entry(&e);
        if (strcasecmp(get_base_name(e.path), name) == 0) return -1;
    }
    return 0;
}

}  // namespace

int16_t find_entry_in_list(FILE* list, const char* name, const FILEAREA* area, int16_t list_only)
{
    // A listed name gives -1 and a name found only on disk gives 1, so callers can tell them apart
    // while nonzero still means taken.
    if (list != nullptr && listed_in(list, name) != 0) return -1;
    if (list_only) return 0;
    return host_exists(join_dir(area->upload_path, name).c_str()) ? 1 : 0;
}

int16_t find_entry_in_area(const char* name, const FILEAREA* area, int16_t list_only, int16_t number)
{
    char path[AREA_PATH_MAX];
    make_file_area_path(path, number, FAPATH_LST);
    FILE* list = shared_open(path, "rb");
    // A missing list is normal and stays silent. Without a list the directory is still checked,
    // unless list_only is set.
    if (list == nullptr && host_exists(path)) log_file_error(path, ERROR_NOT_OPENED);
    int16_t r = find_entry_in_list(list, name, area, list_only);
    if (list != nullptr) fclose(list);
    return r;
}

int16_t find_file_in_all_areas(const char* path)
{
    const char* name = get_base_name(path);
    for (int16_t number : find_file_area_numbers(FAPATH_ALL_LST)) {
        char list_path[AREA_PATH_MAX];
        make_file_area_path(list_path, number, FAPATH_LST);
        FILE* list = shared_open(list_path, "rb/32512");
        // A list that cannot be opened counts as holding no match.
        if (list == nullptr) continue;
        int16_t found = listed_in(list, name);
        fclose(list);
        if (found != 0) return 1;
    }
    return 0;
}
