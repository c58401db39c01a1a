// Downloads of files named by path: the sysop's paths of menu command 435,
// message attachments, and the names a caller types (434), which never leave
// the current area's directory and must be listed there.
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "files/areas/area_records.h"
#include "files/downloadcmds/download_commands.h"
#include "files/lists/file_lists.h"
#include "files/uploads/uploads.h"
#include "layouts/prompt_numbers.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/prompt_output.h"
#include "store/fileareas/file_areas.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int16_t NAMED_LINE_CHARS = 79;

// The host's canonical path of a DOS path (links resolved); empty when the
// path does not exist or cannot be mapped.
std::string canonical_host_path(const char* dos_path)
{
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(dos_path, host, sizeof host) != 0) return "";
    char real[PATH_MAX];
    if (realpath(host, real) == nullptr) return "";
    return real;
}

// The directory part of a DOS path, with its final backslash ("" when none).
std::string dos_directory_of(const char* path)
{
    const char* base = get_base_name(path);
    return std::string(path, static_cast<size_t>(base - path));
}

// Whether the found file is a regular file that, links resolved, lies
// directly in the directory (also resolved).
bool lies_in(const std::string& canonical_dir, const std::string& canonical_file)
{
    if (canonical_dir.empty() || canonical_file.empty()) return false;
    if (canonical_file.compare(0, canonical_dir.size(), canonical_dir) != 0) return false;
    if (canonical_file.size() <= canonical_dir.size() + 1 || canonical_file[canonical_dir.size()] != '/') return false;
    if (canonical_file.find('/', canonical_dir.size() + 1) != std::string::npos) return false;
    struct stat st;
    return stat(canonical_file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void refuse_named(const char* word, const char* reason)
{
    log_caller("Download of \"%.60s\" refused: %s", word, reason);
    print_prompt(PROMPT_FILE_NOT_FOUND);
}

// The entry of the open list whose file is canonical_file; false when none.
bool find_listed(FILE* list, const char* name, const std::string& canonical_file, FILEENTRY* out)
{
    int32_t n = count_list_entries(list);
    for (int32_t i = 1; i <= n; ++i) {
        if (!read_list_entry(list, i, out)) return false;
        if (strcasecmp(get_base_name(out->path), name) != 0) continue;
        if (canonical_host_path(out->path) == canonical_file) return true;
    }
    return false;
}

// The caller's word: each file it matches in the current area's directory
// that the area lists is queued as that entry. 1 when any file was found.
int16_t queue_named_in_area(const char* word, float efficiency, QUEUETOTALS* totals)
{
    // A plain name (wildcards allowed): no drive, no directory, no "..".
    if (!is_safe_file_name(word)) {
        refuse_named(word, "not a plain file name");
        return 0;
    }
    int16_t number = static_cast<int16_t>(run_state().session.file_area);
    FILEAREA area;
    if (load_file_area(&area, number) != 0 || area.upload_path[0] == '\0') {
        refuse_named(word, "no file area");
        return 0;
    }
    std::string dir = area.upload_path;
    if (dir.back() != '\\') dir += '\\';
    std::string canonical_dir = canonical_host_path(dir.c_str());
    char list_path[AREA_PATH_MAX];
    make_file_area_path(list_path, number, FAPATH_LST);
    FILE* list = shared_open(list_path, "rb");
    DOSFIND found;
    int16_t any = 0;
    bool outside = false;
    if (find_first((dir + word).c_str(), 0, &found) == 0) {
        do {
            std::string path = dir + found.name;
            std::string canonical = canonical_host_path(path.c_str());
            FILEENTRY entry;
            if (!lies_in(canonical_dir, canonical) || list == nullptr ||
                !find_listed(list, found.name, canonical, &entry)) {
                log_caller("Download of \"%.60s\" refused: not a file of area %d", path.c_str(), number);
                outside = true;
                continue;
            }
            any = 1;
            if (may_download_entry(area, entry))
                queue_file(&entry, &area, totals, efficiency, number);
            else
                print_prompt(PROMPT_FILE_NOT_FOUND);
        } while (find_next(&found) == 0);
    }
    if (list != nullptr) fclose(list);
    if (!any && !outside) refuse_named(word, "no such file in the area");
    if (!any && outside) print_prompt(PROMPT_FILE_NOT_FOUND);
    return any;
}

}  // namespace

int16_t queue_disk_files(const char* spec, int16_t area, int16_t free_flag)
{
    char resolved[DOS_PATH_SIZE];
    // Only the n:\name form names a configured directory; any other path
    // is the sysop's own and is taken as written.
    if (resolve_path(spec, resolved, -1) != 0) {
        log_caller("Download of \"%.60s\" refused: not a usable path", spec);
        return 0;
    }
    std::string dir = dos_directory_of(resolved);
    std::string canonical_dir = canonical_host_path(dir.empty() ? "." : dir.c_str());
    QUEUETOTALS totals = queue_totals();
    float efficiency = download_efficiency();
    DOSFIND found;
    int16_t any = 0;
    if (find_first(resolved, 0, &found) != 0) return 0;
    do {
        std::string path = dir + found.name;
        if (path.size() >= sizeof(FILEENTRY::path) || !lies_in(canonical_dir, canonical_host_path(path.c_str()))) {
            log_caller("Download of \"%.60s\" refused: it leaves its directory", path.c_str());
            continue;
        }
        BATCHENTRY node{};
        snprintf(node.entry.path, sizeof node.entry.path, "%s", path.c_str());
        node.entry.size = found.size;
        node.entry.upload_date = static_cast<int32_t>(time(nullptr));
        node.entry.file_date = static_cast<int32_t>(get_ffblk_time(&found));
        node.entry.flags = FILEENTRY_VALID;
        if (free_flag) node.entry.flags |= FILEENTRY_FREE;
        node.entry.ext_desc_offset = -1;
        any = 1;
        queue_file(&node.entry, nullptr, &totals, efficiency, area);
    } while (find_next(&found) == 0);
    return any;
}

int16_t download_named_files()
{
    if (!caller_key_waiting()) print_input_prompt(PROMPT_GET_FILES);
    char line[NAMED_LINE_CHARS + 1] = "";
    input_line(line, NAMED_LINE_CHARS);
    if (run_state().session.logged_off) return 0;
    float efficiency = download_efficiency();
    QUEUETOTALS totals = queue_totals();
    int16_t any = 0;
    for (char* word = strtok(line, " "); word != nullptr; word = strtok(nullptr, " "))
        if (queue_named_in_area(word, efficiency, &totals)) any = 1;
    if (!any) return 0;
    download_files();
    return 1;
}

int16_t download_by_path(const char* data)
{
    std::string text = data != nullptr ? data : "";
    size_t blank = text.find(' ');
    std::string spec = text.substr(0, blank);
    std::string rest = blank == std::string::npos ? "" : text.substr(blank + 1);
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    int16_t free_flag = strcasecmp(rest.c_str(), "/F") == 0 ? 1 : 0;
    if (spec.empty() || !queue_disk_files(spec.c_str(), BATCH_DISK_FILE, free_flag)) return 0;
    download_files();
    return 1;
}

int16_t download_directory(const char* directory, int16_t delete_after)
{
    std::string spec = directory;
    if (!spec.empty() && spec.back() != '\\') spec += '\\';
    spec += "*.*";
    if (!queue_disk_files(spec.c_str(), delete_after ? BATCH_TEMP_FILE : BATCH_DISK_FILE, 1)) return 0;
    download_files();
    return 1;
}
