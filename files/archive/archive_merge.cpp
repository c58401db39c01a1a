// Packing the loose files of file areas into archives of each area's kind
// (menu command 454), merging a file into an archive of the same name that
// is already there when allowed.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "files/archive/archive_commands.h"
#include "files/archive/archive_runs.h"
#include "files/archive/archives.h"
#include "files/areas/area_records.h"
#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/terminal.h"
#include "session/paths/session_util.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

// The first byte of a merged entry's path: it is dropped from the list.
constexpr char MERGED_MARK = 1;
// Also the highest number parse_area_and_spec lets through, so a typed "1000" means the same as
// "all".
constexpr int16_t ALL_AREAS = 1000;

struct MERGEJOB {
    int16_t area;                   // ALL_AREAS for every area
    std::string spec;               // a file spec, "\USER" or "\NEW"
    bool merge = false;             // a duplicate may be packed into the archive there
    std::vector<std::string> skip;  // extensions left alone
};

// Points into path itself, no copy is made. The search for an extension starts here, so in
// "C:\A.B\README" the dot of the directory is not taken for one.
const char* base_of(const char* path)
{
    const char* b = strrchr(path, '\\');
    return b != nullptr ? b + 1 : path;
}

std::string extension_of(const char* path)
{
    const char* dot = strrchr(base_of(path), '.');
    return dot != nullptr ? std::string(dot + 1) : std::string();
}

bool dos_exists(const char* dos)
{
    char host[HOST_PATH_MAX];
    struct stat st;
    return dos_to_host_path_stat(dos, host, sizeof host, &st) == 0 && st.st_mode != 0;
}

// Takes uploads since this session's logon for "\USER", those since local midnight for "\NEW", and
// else does a DOS wildcard match on the name without its directory.
bool selected(const MERGEJOB& job, const FILEENTRY& e)
{
    if (job.spec == "\\USER") return e.upload_date >= run_state().session.logon_time;
    if (job.spec == "\\NEW") {
        time_t now = time(nullptr);
        struct tm tm {};
        localtime_r(&now, &tm);
        tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
        return e.upload_date >= static_cast<int32_t>(mktime(&tm));
    }
    return dos_name_matches(job.spec.c_str(), base_of(e.path));
}

// Three characters decide, in upper or lower case: the word HTM also covers "html". A shorter word
// must be the whole extension, so C covers "c" but not "cpp".
bool excluded(const MERGEJOB& job, const std::string& ext)
{
    for (const std::string& x : job.skip)
        if (strncasecmp(x.c_str(), ext.c_str(), 3) == 0 && (x.size() >= 3 || x.size() == ext.size())) return true;
    return false;
}

// Another entry with the same base name (compared exactly), or a file of
// that path on disk.
bool is_duplicate_name(const char* new_path, const std::vector<FILEENTRY>& list, size_t self)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (i != self && list[i].path[0] != MERGED_MARK && strcmp(base_of(list[i].path), base_of(new_path)) == 0)
            return true;
    return dos_exists(new_path);
}

// Writes the list anew beside the old one and renames it into place, so a
// failure leaves the old list whole.
bool rewrite_list(const char* lst, const std::vector<FILEENTRY>& list)
{
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(lst, host, sizeof host) != 0) return false;
    std::string fresh = std::string(host) + ".new";
    FILE* f = fopen(fresh.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = true;
    for (const FILEENTRY& e : list)
        if (e.path[0] != MERGED_MARK) ok = ok && fwrite(&e, sizeof e, 1, f) == 1;
    // The data goes to disk before the rename below; otherwise a crash could leave the list's name
    // on an incomplete file.
    ok = fflush(f) == 0 && fsync(fileno(f)) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(fresh.c_str(), host) != 0) {
        unlink(fresh.c_str());
        return false;
    }
    return true;
}

// Reads the whole list into memory, packs the chosen files one by one and changes their entries
// there, then writes the list back once at the end. An area that does not load, whose default
// extension finds no archiver or whose list does not open is passed over without a message.
void merge_area(const MERGEJOB& job, int16_t area)
{
    FILEAREA record;
    if (load_file_area(&record, area) != 0) return;
    char ext[4];
    get_text_field(ext, sizeof ext, record.default_ext);
    ARCHIVEREC target;
    if (find_pack_archiver(ext, &target) != 1) return;
    char lst[AREA_PATH_MAX];
    make_file_area_path(lst, area, FAPATH_LST);
    FILE* f = shared_open(lst, "r+b");
    if (f == nullptr) return;
    std::vector<FILEENTRY> list;
    FILEENTRY e;
    while (fread(&e, sizeof e, 1, f) == 1) {
        force_text_terminator(e.path);
        list.push_back(e);
    }
    bool changed = false, merged = false;
    for (size_t i = 0; i < list.size(); ++i) {
        FILEENTRY& entry = list[i];
        std::string x = extension_of(entry.path);
        if (strcasecmp(x.c_str(), target.extension) == 0 || is_known_archive(entry.path)) continue;
        if (!selected(job, entry) || excluded(job, x)) continue;
        char new_path[ARC_CMDLINE_SIZE];
        std::string stem = entry.path;
        const char* dot = strrchr(base_of(entry.path), '.');
        // With ZIP as the target, "C:\F\GAME.TXT" loses ".TXT" here and becomes "C:\F\GAME.ZIP"
        // below.
        if (dot != nullptr) stem.resize(static_cast<size_t>(dot - entry.path));
        snprintf(new_path, sizeof new_path, "%s.%s", stem.c_str(), target.extension);
        if (strlen(new_path) >= sizeof entry.path) continue;
        // Has to be asked before packing, as the archive exists afterwards. The list is changed in
        // place, so once A.TXT has become A.ZIP, A.DOC in the same directory finds A.ZIP as a
        // duplicate.
        bool duplicate = is_duplicate_name(new_path, list, i);
        if (duplicate && !job.merge) {
            out_printf("%s is a duplicate filename\n", new_path);
            log_error("Couldn't pack %s", new_path);
            continue;
        }
        int16_t code = run_in_file_dir(target.pack_cmd, new_path, entry.path);
        // A failed run leaves both the loose file and its entry as they were.
        if (!archiver_succeeded(target, code)) continue;
        char host[HOST_PATH_MAX];
        if (dos_to_host_path(entry.path, host, sizeof host) == 0) unlink(host);
        if (duplicate) {
            // The contents are now in the archive that was there, so this entry is marked to go
            // instead of taking a name already in use.
            entry.path[0] = MERGED_MARK;
            merged = true;
        } else {
            set_text_field(entry.path, new_path);
        }
        changed = true;
    }
    // While no entry is dropped, the records keep their places and can be written over the old
    // ones. A shorter list needs rewrite_list, which runs after f is closed.
    if (changed && !merged) {
        for (size_t i = 0; i < list.size(); ++i)
            if (fseek(f, static_cast<long>(i * sizeof(FILEENTRY)), SEEK_SET) != 0 ||
                fwrite(&list[i], sizeof(FILEENTRY), 1, f) != 1)
                log_file_error(lst, 5);
    }
    fclose(f);
    if (merged && !rewrite_list(lst, list)) log_file_error(lst, 5);
}

}  // namespace

// 0 go on, 1 stop; the area (ALL_AREAS for "all") and the spec.
int16_t parse_area_and_spec(const char* data, int16_t* area, std::string* spec)
{
    *spec = "*.*";
    if (strncasecmp(data, "all", 3) == 0) {
        *area = ALL_AREAS;
    } else if (isdigit(static_cast<unsigned char>(*data)) || *data == '-') {
        long n = strtol(data, nullptr, 10);
        // Checked while still a long, as a larger number could wrap into a valid area when cut to
        // 16 bits: 65537 would become 1.
        if (n < 0 || n > ALL_AREAS) return 1;
        *area = static_cast<int16_t>(n);
    } else {
        *area = static_cast<int16_t>(run_state().session.file_area);
    }
    // The spec is the word after the first blank; options may follow it.
    const char* blank = strchr(data, ' ');
    const char* word = blank != nullptr ? blank + 1 : nullptr;
    while (word != nullptr && *word == ' ') ++word;
    // "5 *.TXT /Y" gives the spec "*.TXT". In "5 /Y" the word is already an option, so the spec is
    // asked for; an empty answer keeps "*.*".
    if (word == nullptr || *word == '\0' || *word == '/' || *word == ';') {
        print_input_prompt(PROMPT_ARCHIVE_FILESPEC);
        char typed[14] = {};
        input_line(typed, 13);
        if (typed[0] != '\0') *spec = typed;
    } else {
        size_t len = strcspn(word, " ;");
        *spec = std::string(word, len);
    }
    return 0;
}

// What follows the first ";" is cut off as the list of extensions to skip. For example "all *.*
// /Y;GIF JPG" goes through the areas with merging on and leaves GIF and JPG files alone.
int merge_archives_command(MENUCMD* c)
{
    std::string data = c->data != nullptr ? c->data : "";
    MERGEJOB job;
    size_t semi = data.find(';');
    if (semi != std::string::npos) {
        std::string rest = data.substr(semi + 1);
        data.resize(semi);
        size_t at = 0;
        while (at < rest.size()) {
            size_t end = rest.find(' ', at);
            if (end == std::string::npos) end = rest.size();
            // Two blanks in a row give no word; an empty one would exclude the files without an
            // extension.
            if (end > at) job.skip.push_back(rest.substr(at, end - at));
            at = end + 1;
        }
    }
    if (parse_area_and_spec(data.c_str(), &job.area, &job.spec) != 0) return FEATURE_DONE;
    // Matched in capitals, and in the part before ";". "/N" keeps merge false without asking.
    if (data.find("/Y") != std::string::npos) {
        job.merge = true;
    } else if (data.find("/N") == std::string::npos) {
        print_input_text("Merge duplicate archives? ");
        job.merge = get_yes_no(1) == 1;
    }
    if (job.area == ALL_AREAS) {
        // The logoff test stops the work between two areas, not inside one.
        for (int16_t a = 0; a <= FILE_AREA_MAX && run_state().session.logged_off == 0; ++a) merge_area(job, a);
    } else {
        merge_area(job, job.area);
    }
    return FEATURE_DONE;
}
