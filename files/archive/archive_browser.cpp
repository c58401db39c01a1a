// The archive browser: the caller walks an unpacked archive file by file,
// looks at files, opens nested archives and keeps some; the archive is then
// packed again for the target with only the kept files.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "files/archive/archive_commands.h"
#include "files/archive/archive_runs.h"
#include "files/archive/archive_work.h"
#include "files/archive/archives.h"
#include "layouts/prompt_numbers.h"
#include "platform/host/dos_path.h"
#include "session/prompts/display_files.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "store/paths/paths.h"

namespace {

// One file of the unpacked tree.
struct BROWSEENTRY {
    std::string name;  // relative to the top of the tree, "SUB\NAME.TXT"
    time_t time;
    long size;
    // Set by S, cleared by U, and set again when a nested archive has been repacked. The final
    // pass deletes each collected file whose entry is not marked.
    bool keep = false;
    // Decides whether M is offered and whether V lists the contents or displays the file itself.
    bool is_archive = false;
};

// The stored name field is 82 bytes: longer relative names are not offered
// (and, never kept, are left out of the packed result).
constexpr size_t BROWSE_NAME_MAX = 81;

// The positions matter: browse_entries blanks letters by index (0 is S, 1 is U, 6 is P, 7 is N, 8
// is M) and names its default by position, so a reordering here must be followed there.
const char BROWSE_KEYS[] = "SUVADTPNM";

// An empty string means the path could not be converted; callers test for that or let opendir fail
// on it.
std::string host_of(const std::string& dos)
{
    char host[HOST_PATH_MAX];
    return dos_to_host_path(dos.c_str(), host, sizeof host) == 0 ? std::string(host) : std::string();
}

// A directory's own files in name order, then each subdirectory's, depth
// first.
void collect_entries(std::vector<BROWSEENTRY>* list, const std::string& dir, const std::string& prefix, int depth,
                     bool every = false)
{
    std::string host = host_of(dir);
    std::vector<std::string> files, subdirs;
    if (DIR* d = opendir(host.c_str())) {
        while (dirent* e = readdir(d)) {
            // Following these two would recurse into the same directory or climb out of the tree.
            if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
            struct stat st;
            // lstat does not follow symbolic links, so a link counts as neither directory nor
            // regular file and is passed over.
            if (lstat((host + "/" + e->d_name).c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode))
                subdirs.push_back(e->d_name);
            else if (S_ISREG(st.st_mode))
                files.push_back(e->d_name);
        }
        // The handle is closed before the recursion below, so a deep tree holds only one directory
        // open at a time.
        closedir(d);
    }
    // readdir promises no order. The sort compares bytes, so upper case comes before lower case.
    std::sort(files.begin(), files.end());
    std::sort(subdirs.begin(), subdirs.end());
    for (const std::string& f : files) {
        BROWSEENTRY e;
        e.name = prefix.empty() ? f : prefix + "\\" + f;
        // A relative name of 81 characters is still listed and one of 82 is not. With every set
        // the limit is lifted, which the deletion pass needs in order to reach the long names.
        if (e.name.size() > BROWSE_NAME_MAX && !every) continue;
        struct stat st;
        if (lstat((host + "/" + f).c_str(), &st) != 0) continue;
        e.time = st.st_mtime;
        e.size = static_cast<long>(st.st_size);
        ARCHIVEREC r;
        e.is_archive = find_archiver((dir + "\\" + f).c_str(), &r, ARCCMD_UNPACK) == 0;
        list->push_back(e);
    }
    // The top is depth 0, so files down to depth 32 are listed and the recursion goes no deeper.
    if (depth >= 32) return;
    for (const std::string& s : subdirs)
        collect_entries(list, dir + "\\" + s, prefix.empty() ? s : prefix + "\\" + s, depth + 1, every);
}

// 0 done ("D"), -2 aborted ("A"), -1 the call ended.
int16_t browse_entries(std::vector<BROWSEENTRY>* list, const std::string& dir, const ARCHIVEREC& target, int nest)
{
    // The list must not be empty, since its first entry is used at once. It never changes size in
    // here, so the reference to the current entry stays valid for a whole round.
    size_t at = 0;
    for (;;) {
        BROWSEENTRY& e = (*list)[at];
        char size[16], stamp[24];
        snprintf(size, sizeof size, "%ld", e.size);
        snprintf(stamp, sizeof stamp, "%ld", static_cast<long>(e.time));
        const char* args[4] = {e.name.c_str(), size, stamp, e.keep ? " (kept)" : nullptr};
        print_prompt_data(PROMPT_ARCHIVE_FILE_DESC, 4, args);
        // A letter set to 0 is a choice not on offer this round: S or U according to the mark, P
        // on the first entry, N on the last, M on a file that is no archive.
        char letters[sizeof BROWSE_KEYS];
        memcpy(letters, BROWSE_KEYS, sizeof letters);
        if (e.keep) letters[0] = 0;
        if (!e.keep) letters[1] = 0;
        if (at == 0) letters[6] = 0;
        if (at + 1 == list->size()) letters[7] = 0;
        if (!e.is_archive) letters[8] = 0;
        // The default counts from 1, so 8 is N and 7 is P. Enter thus walks forward, then back
        // from the last entry. A list of one entry has neither, and 0 is passed.
        uint16_t deflt = at + 1 < list->size() ? 8 : 7;
        int key = prompt_choice(PROMPT_ARCHIVE_SEL_FILE, 9, letters, at + 1 < list->size() || at > 0 ? deflt : 0, 0);
        if (key < 0) return -1;
        std::string path = dir + "\\" + e.name;
        switch (key) {
        case 'S': e.keep = true; break;
        case 'U': e.keep = false; break;
        case 'V':
            begin_list_output();
            if (e.is_archive)
                view_archive(path.c_str());
            else
                display_file(path.c_str(), 0);
            break;
        case 'T': at = 0; break;
        case 'P': at = at > 0 ? at - 1 : 0; break;
        case 'N': at = at + 1 < list->size() ? at + 1 : at; break;
        case 'M': {
            // The archiver is looked up afresh because its record is needed for unpacking. If none
            // is found now, the entry loses its archive mark and M is no longer offered.
            ARCHIVEREC source;
            if (find_archiver(path.c_str(), &source, ARCCMD_UNPACK) != 0) {
                e.is_archive = false;
                break;
            }
            char nested[ARC_PATH_SIZE];
            if (path.size() >= sizeof nested) break;
            memcpy(nested, path.c_str(), path.size() + 1);
            // The nested call may rewrite its path argument when the target has another extension.
            // On a nonzero result the entry keeps its name and mark.
            if (browse_nested_archive(nested, source, target, nest + 1) == 0) {
                std::string kept = nested;
                if (!host_of(kept).empty() && access(host_of(kept).c_str(), F_OK) == 0) {
                    // The entry follows the repacked file's new name, or the deletion pass would
                    // not recognise it as kept. With dir "C:\W" and kept "C:\W\IN.ZIP", substr(5)
                    // gives "IN.ZIP".
                    e.name = kept.substr(dir.size() + 1);
                    e.keep = true;
                }
            }
            break;
        }
        case 'A': return -2;
        case 'D': return 0;
        default: break;
        }
    }
}

}  // namespace

// Runs one level of browsing: unpack into a numbered work directory, let the caller mark entries,
// delete the rest, repack. The M key calls it again one level deeper, so a nested archive is
// finished before its parent is packed.
int16_t browse_nested_archive(char* path, const ARCHIVEREC& source, const ARCHIVEREC& target, int nest)
{
    if (nest > unpack_limits().depth) {
        print_prompt(PROMPT_ERROR_CONV_MANIP);
        return -1;
    }
    int16_t n;
    if (open_work_dir(path, source, 0, &n) != 0) return -1;
    char dir[DOS_PATH_SIZE];
    work_dir_path(dir, "", n);
    std::vector<BROWSEENTRY> list;
    collect_entries(&list, dir, "", 0);
    if (list.empty()) return -2;
    // An abort and an ended call both become -3 here, and the marks made so far are dropped with
    // the work directory.
    if (browse_entries(&list, dir, target, nest) != 0) {
        remove_work_dir(n);
        return -3;
    }
    // Everything not kept goes, and so does every file that was never
    // offered; the tree is packed with what is left.
    std::vector<std::string> keep;
    for (const BROWSEENTRY& e : list)
        if (e.keep) keep.push_back(e.name);
    // The tree is read a second time because nested repacking may have renamed files since the
    // first list was made.
    std::vector<BROWSEENTRY> all;
    collect_entries(&all, dir, "", 0, true);
    for (const BROWSEENTRY& e : all)
        if (std::find(keep.begin(), keep.end(), e.name) == keep.end())
            force_delete((std::string(dir) + "\\" + e.name).c_str());
    uint16_t flags = ARCPROC_CHANGED;
    // repack_to_target can change path, so the old name is saved first. It is needed to delete the
    // old archive once one exists under a new name.
    char old_path[ARC_PATH_SIZE];
    memcpy(old_path, path, strlen(path) + 1);
    int16_t r = repack_to_target(path, &flags, target, n);
    if (r == REPACK_NEW_NAME) {
        force_delete(old_path);
        return 0;
    }
    return r == REPACK_FAILED ? -1 : 0;
}

int16_t browse_archive(char* path, const ARCHIVEREC& source, const ARCHIVEREC& target)
{
    return browse_nested_archive(path, source, target, 0);
}
