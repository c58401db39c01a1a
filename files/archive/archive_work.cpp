/*
 * Unpacks archives into numbered work directories, checks what came out and packs it again with
 * the target's archiver. process_archive is the full path: open_work_dir unpacks and scans,
 * convert_inner_archives treats archives found inside by the same steps one level down, and
 * repack_to_target packs the result and removes the directory. Unpacking goes through
 * unpack_into_work_dir, which checks the headers before and the tree after the archiver runs,
 * against the shared limits and budget. The reason for the latest refusal is kept in refusal.
 * Whoever gets a work directory from open_work_dir must remove it or hand it to repack_to_target.
 */
#include "files/archive/archive_work.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/archive/archive_runs.h"
#include "files/archive/archives.h"
#include "files/areas/area_records.h"
#include "files/tempdir/temp_dir.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "session/providers/program_runner.h"
#include "store/arcread/arc_readers.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"

namespace {

UNPACKLIMITS limits = UNPACK_LIMITS_DEFAULT;

// What the treatment in progress has unpacked so far, over all levels.
struct BUDGET {
    unsigned long long bytes = 0;
    uint32_t members = 0;
};
// Set back to zero by process_archive and describe_from_archive, not by the unpack itself. An
// archive and those nested in it thus share one allowance: ten inner archives cannot each use the
// whole cap.
BUDGET budget;
std::string refusal;

// Deepest directory nesting walked inside one work directory.
constexpr int TREE_DEPTH_MAX = 32;

std::string host_of(const char* dos)
{
    char host[HOST_PATH_MAX];
    return dos_to_host_path(dos, host, sizeof host) == 0 ? std::string(host) : std::string();
}

void refuse(const char* archive, const char* reason)
{
    refusal = reason;
    log_error("Archive %s refused: %s", archive, reason);
}

// Counts the tree below dir: only plain files and directories may be
// there. false (and why) when anything else is found or a cap is passed.
bool check_tree(const std::string& dir, int depth, const char** why)
{
    // The top directory has depth 0, so 32 levels below it are still read.
    if (depth > TREE_DEPTH_MAX) {
        *why = "directories nested too deep";
        return false;
    }
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        *why = "unpacked files cannot be read";
        return false;
    }
    bool ok = true;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        std::string p = dir + "/" + e->d_name;
        struct stat st;
        // lstat looks at a link itself; stat would follow it and could count a file outside the
        // directory.
        if (lstat(p.c_str(), &st) != 0) {
            *why = "unpacked files cannot be read";
            ok = false;
            break;
        }
        // Directories count as members too, so a tree of empty ones also meets the cap.
        if (++budget.members > limits.members) {
            *why = "too many members";
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!check_tree(p, depth + 1, why)) {
                ok = false;
                break;
            }
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            *why = S_ISLNK(st.st_mode) ? "a member is a link" : "a member is not a plain file";
            ok = false;
            break;
        }
        budget.bytes += static_cast<unsigned long long>(st.st_size);
        if (budget.bytes > limits.total_bytes) {
            *why = "unpacked size over the cap";
            ok = false;
            break;
        }
    }
    closedir(d);
    return ok;
}

// The members of an archive that the built-in scan does not know (LZH, 7Z
// and the rest), as 7z lists them: names, sizes and links. known stays
// false when 7z is not there or does not read the file.
void scan_with_lister(const std::string& host_archive, uint32_t max_members, ARCSCAN* out)
{
    char list_dos[DOS_PATH_SIZE];
    if (make_path(list_dos, "arcscan.lst", DIR_TEMP) != 0) return;
    std::string list = host_of(list_dos);
    if (list.empty()) return;
    // "--" ends the options, so the archive's name cannot be read as one.
    const char* argv[] = {"7z", "l", "-slt", "-bse0", "--", host_archive.c_str(), nullptr};
    CHILDRUN run{.work_dir = nullptr,
                 .output = list.c_str(),
                 .input = nullptr,
                 .file_cap = 0,
                 .cpu_seconds = ARCHIVER_CPU_SECONDS};
    int code = program_runner().run_argv(argv, &run);
    FILE* f = code == 0 ? fopen(list.c_str(), "r") : nullptr;
    if (f != nullptr) {
        out->known = true;
        bool entries = false;
        char line[1024];
        // One member above the limit is enough for the refusal, so a huge listing is not read to
        // its end.
        while (fgets(line, sizeof line, f) != nullptr && out->members <= max_members) {
            line[strcspn(line, "\r\n")] = '\0';
            // Above the dashes 7z describes the archive itself, with a "Path = " line of its own
            // that must not count as a member.
            if (strncmp(line, "----------", 10) == 0) entries = true;
            if (!entries) continue;
            if (strncmp(line, "Path = ", 7) == 0) {
                ++out->members;
                if (archive_name_unsafe(line + 7, strlen(line + 7))) out->unsafe_name = true;
            } else if (strncmp(line, "Size = ", 7) == 0) {
                out->total_size += strtoull(line + 7, nullptr, 10);
            } else if (strncmp(line, "Attributes = ", 13) == 0 && strstr(line + 13, " l") != nullptr) {
                out->link = true;
            }
        }
        fclose(f);
    }
    unlink(list.c_str());
}

// Why the archive's headers refuse it before anything is unpacked (null
// when they do not): a member's name leaving the directory, a link,
// damaged headers, more members or bytes than are left of the caps.
const char* headers_refusal(const std::string& host_archive, uint32_t members_left, unsigned long long bytes_left)
{
    int fd = open(host_archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (f == nullptr) {
        // When fdopen fails it has not taken over the descriptor, so that is closed here;
        // otherwise fclose does it.
        if (fd >= 0) close(fd);
        return "cannot be read";
    }
    ARCSCAN scan;
    scan_archive_members(f, members_left, &scan);
    fclose(f);
    if (!scan.known) scan_with_lister(host_archive, members_left, &scan);
    // Neither reader knows the format, so the headers give no reason to refuse. For an unpack, the
    // check of the unpacked tree still follows.
    if (!scan.known) return nullptr;
    if (scan.damaged) return "damaged headers";
    if (scan.unsafe_name) return "a member's name leaves the directory";
    if (scan.link) return "a member is a link";
    if (scan.members > members_left) return "too many members";
    if (scan.total_size > bytes_left) return "unpacked size over the cap";
    return nullptr;
}

bool dos_exists(const char* dos)
{
    char host[HOST_PATH_MAX];
    struct stat st;
    return dos_to_host_path_stat(dos, host, sizeof host, &st) == 0 && st.st_mode != 0;
}

// Replaces the extension after the name's last "." (or adds one).
void set_extension(char* path, size_t size, const char* ext)
{
    // The dot is looked for behind the last backslash: "C:\W.1\README" with ZIP becomes
    // "C:\W.1\README.ZIP" and the directory's dot is left alone.
    char* base = strrchr(path, '\\');
    char* dot = strrchr(base != nullptr ? base : path, '.');
    if (dot == nullptr) dot = path + strlen(path);
    snprintf(dot, size - static_cast<size_t>(dot - path), ".%s", ext);
}

// Holds an archive found in a directory until its turn comes. A self-extractor X.EXE recognised by
// a ZIP record keeps ".ZIP" here, which leads back to a record its own name would not find.
struct INNER {
    std::string name;  // DOS path of the inner archive
    std::string ext;   // "." and the recognising record's extension
};

// Declared ahead because it and convert_inner_archives call each other.
int16_t convert_inner_archive(uint16_t* flags, const char* path, const ARCHIVEREC& source, const ARCHIVEREC& target,
                              int depth);

}  // namespace

void set_unpack_limits(const UNPACKLIMITS& l) { limits = l; }
const UNPACKLIMITS& unpack_limits() { return limits; }
// The text behind the pointer changes with the next unpack or refusal; a caller that needs it
// longer must copy it.
const char* last_unpack_refusal() { return refusal.c_str(); }

// Takes the number after the largest in use: with 1, 2 and 7 there the new directory is 8, with
// none it is 1. Gaps are not filled.
int16_t new_work_dir()
{
    char temp[DOS_PATH_SIZE];
    if (make_path(temp, "", DIR_TEMP) != 0) return -1;
    std::string host = host_of(temp);
    long largest = 0;
    if (DIR* d = opendir(host.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            long v = strtol(e->d_name, nullptr, 10);
            if (v > largest) largest = v;
        }
        closedir(d);
    }
    if (largest >= 32767) return -1;
    int16_t n = static_cast<int16_t>(largest + 1);
    char dir[DOS_PATH_SIZE];
    work_dir_path(dir, "", n);
    std::string h = host_of(dir);
    // mkdir fails on a name that exists, so a directory somebody else made since the listing is
    // not taken over.
    if (h.empty() || mkdir(h.c_str(), 0750) != 0) {
        log_error("Error making %s\n", dir);
        return -1;
    }
    return n;
}

// out must hold DOS_PATH_SIZE bytes and becomes "" on failure. An empty or null name gives the
// directory itself.
void work_dir_path(char* out, const char* name, int16_t n)
{
    char number[8];
    snprintf(number, sizeof number, "%d", n);
    if (make_path(out, DOS_PATH_SIZE, number, DIR_TEMP) != 0) {
        out[0] = '\0';
        return;
    }
    if (name != nullptr && *name != '\0') {
        size_t len = strlen(out);
        snprintf(out + len, DOS_PATH_SIZE - len, "\\%s", name);
    }
}

void remove_work_dir(int16_t n)
{
    char dir[DOS_PATH_SIZE];
    work_dir_path(dir, "", n);
    // Without a path there is no directory to remove, and delete_dir_tree must not be started on
    // an empty one.
    if (dir[0] == '\0') return;
    delete_dir_tree(dir, nullptr);
    std::string h = host_of(dir);
    if (!h.empty()) rmdir(h.c_str());
}

void force_delete(const char* path)
{
    std::string h = host_of(path);
    if (h.empty()) return;
    chmod(h.c_str(), 0640);
    unlink(h.c_str());
}

// On 0 the caller owns directory n and has to remove it; on any other result it is already
// removed. 1 means an infected archive, -1 one that could not be unpacked or scanned.
int16_t open_work_dir(const char* archive, const ARCHIVEREC& source, uint16_t flags, int16_t* n)
{
    *n = new_work_dir();
    if (*n < 0) return -1;
    if (unpack_into_work_dir(archive, source, *n) != 0) {
        remove_work_dir(*n);
        return -1;
    }
    if (flags & ARCPROC_SCAN) {
        // The scanner is given the directory: scanners on this host walk a
        // directory's tree themselves, where the DOS ones took "dir\*.*".
        char dir[DOS_PATH_SIZE + 1];
        work_dir_path(dir, "", *n);
        strcat(dir, "\\");
        // A scanner that did not run stops the treatment just as an infection does.
        int16_t v = virus_scan_file(dir);
        if (v != 0) {
            remove_work_dir(*n);
            return v;
        }
    }
    return 0;
}

// When the archiver has run and the result is refused, the directory is emptied but stays;
// removing it is the caller's part, as open_work_dir does.
int16_t unpack_into_work_dir(const char* archive, const ARCHIVEREC& source, int16_t n)
{
    refusal.clear();
    char dir[DOS_PATH_SIZE];
    work_dir_path(dir, "", n);
    std::string host_dir = host_of(dir);
    std::string host_archive = host_of(archive);
    if (host_dir.empty() || host_archive.empty()) {
        refuse(archive, "no such file");
        return -1;
    }
    // The budget can stand above a limit after a refusal, and a plain subtraction would then wrap
    // to a huge number. With 100 allowed and 101 counted, 0 are left.
    uint32_t members_left = limits.members > budget.members ? limits.members - budget.members : 0;
    unsigned long long bytes_left = limits.total_bytes > budget.bytes ? limits.total_bytes - budget.bytes : 0;
    const char* why = headers_refusal(host_archive, members_left, bytes_left);
    if (why != nullptr) {
        refuse(archive, why);
        return -1;
    }
    char target_dir[DOS_PATH_SIZE + 1];
    snprintf(target_dir, sizeof target_dir, "%s\\", dir);
    // A cap of 0 would mean no cap in ARCRUN, so with nothing left the run gets 1 byte.
    ARCRUN run{.work_dir = dir, .file_cap = static_cast<long long>(bytes_left > 0 ? bytes_left : 1)};
    int16_t code = run_archiver_template(source.unpack_cmd, archive, target_dir, run, 0);
    if (code == CHILD_OVER_CAP) {
        why = "unpacked size over the cap";
    } else if (!archiver_succeeded(source, code)) {
        // An archiver that handles the cap's write error itself ends with
        // an error code instead: the file it stopped at tells.
        BUDGET before = budget;
        const char* ignored = nullptr;
        check_tree(host_dir, 0, &ignored);
        // With 500 bytes left and a file cut off at 500, 500 >= 500 names the cap as the reason.
        // This count was a measurement, so the budget is put back afterwards.
        bool at_cap = budget.bytes - before.bytes >= bytes_left;
        budget = before;
        why = at_cap ? "unpacked size over the cap" : "the archiver failed";
    }
    // This count stays in the budget. The cap given to the run holds for one file, this check for
    // their sum.
    if (why == nullptr) check_tree(host_dir, 0, &why);
    if (why != nullptr) {
        refuse(archive, why);
        delete_dir_tree(dir, nullptr);
        return -1;
    }
    return 0;
}

namespace {

bool is_inner_archive(const char* path, bool sfx, ARCHIVEREC* rec)
{
    if (sfx && find_archiver_by_signature(path, rec, ARCCMD_UNPACK) == 1) return true;
    return find_archiver_by_ext(path, rec, ARCCMD_UNPACK) == 0;
}

// Looks at one level and hands subdirectories back for the caller to walk. Links end up in neither
// list. Sorting keeps the order of work independent of readdir.
void collect_inner(const char* directory, bool sfx, std::vector<INNER>* out, std::vector<std::string>* subdirs)
{
    std::string host = host_of(directory);
    std::vector<std::string> names;
    if (DIR* d = opendir(host.c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string p = std::string(directory) + "\\" + name;
        struct stat st;
        if (lstat((host + "/" + name).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            subdirs->push_back(p);
            continue;
        }
        ARCHIVEREC rec;
        if (S_ISREG(st.st_mode) && is_inner_archive(p.c_str(), sfx, &rec))
            out->push_back({p, std::string(".") + rec.extension});
    }
}

}  // namespace

// The directory is listed before anything is converted, because converting adds and removes
// archives in it and a new one could otherwise be treated again. Subdirectories keep the same
// depth: a packed level counts as nesting, a directory does not.
int16_t convert_inner_archives(uint16_t* flags, const char* directory, const ARCHIVEREC& target, int depth)
{
    std::vector<INNER> inner;
    std::vector<std::string> subdirs;
    collect_inner(directory, (*flags & ARCPROC_SFX) != 0, &inner, &subdirs);
    for (const std::string& sub : subdirs) {
        int16_t r = convert_inner_archives(flags, sub.c_str(), target, depth);
        if (r != 0) return r;
    }
    for (const INNER& node : inner) {
        ARCHIVEREC source;
        if (find_archiver_by_ext(node.ext.c_str(), &source, ARCCMD_UNPACK) != 0) continue;
        // With a limit of 2, archives at depth 0 and 1 are opened and those at depth 2 stay
        // packed. That is no error, and the treatment goes on with the next one.
        if (depth >= limits.depth) {
            log_error("Archive %s nested deeper than %d levels: left packed", node.name.c_str(), limits.depth);
            continue;
        }
        int16_t r = convert_inner_archive(flags, node.name.c_str(), source, target, depth + 1);
        if (r != 0) return r;
    }
    return 0;
}

namespace {

int16_t convert_inner_archive(uint16_t* flags, const char* path, const ARCHIVEREC& source, const ARCHIVEREC& target,
                              int depth)
{
    int16_t n;
    int16_t opened = open_work_dir(path, source, *flags, &n);
    if (opened != 0) return opened;
    char dir[DOS_PATH_SIZE];
    work_dir_path(dir, "", n);
    // What is inside has to be converted before this level is packed again.
    int16_t r = convert_inner_archives(flags, dir, target, depth);
    if (r != 0) {
        remove_work_dir(n);
        return r;
    }
    // Without ARCPROC_INNER the archive was opened to look inside and scan; nothing is written
    // back.
    if ((*flags & ARCPROC_INNER) == 0) {
        remove_work_dir(n);
        return 0;
    }
    char copy[DOS_PATH_SIZE];
    snprintf(copy, sizeof copy, "%s", path);
    // Works on a copy, because a new name is written over it and the old path is still needed to
    // delete the old archive. repack_to_target removes directory n itself.
    r = repack_to_target(copy, flags, target, n);
    if (r == REPACK_NEW_NAME) {
        force_delete(path);
        return 0;
    }
    return r == REPACK_SAME ? 0 : -1;
}

}  // namespace

// For an archiver that does not pack subdirectories, each one becomes an archive beside the files:
// DOCS is packed as DOCS.ZIP, the deepest first through the recursion. It is then deleted, so that
// its archive is what the final pack finds.
int16_t pack_work_dir(const char* archive, const char* directory, const ARCHIVEREC& target)
{
    if ((target.flags & ARCHIVER_PACKS_SUBDIRS) == 0) {
        std::string host = host_of(directory);
        std::vector<std::string> subdirs;
        if (DIR* d = opendir(host.c_str())) {
            while (dirent* e = readdir(d)) {
                if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
                struct stat st;
                if (lstat((host + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                    subdirs.push_back(e->d_name);
            }
            closedir(d);
        }
        std::sort(subdirs.begin(), subdirs.end());
        for (const std::string& sub : subdirs) {
            char name[DOS_PATH_SIZE];
            snprintf(name, sizeof name, "%s\\%s", directory, sub.c_str());
            char sub_dir[DOS_PATH_SIZE];
            snprintf(sub_dir, sizeof sub_dir, "%s", name);
            set_extension(name, sizeof name, target.extension);
            // A name already taken: the last characters become digits, from
            // the end towards the ".".
            char* dot = strrchr(name, '.');
            // When DOCS.ZIP is taken, DOCS.ZI0 to DOCS.ZI9 are tried, then Z09 to Z99, then 099 to
            // 999. Once p reaches the dot no name is left and the pack fails.
            for (char* p = name + strlen(name) - 1; dos_exists(name);) {
                if (*p < '0' || *p > '9') {
                    *p = '0';
                    continue;
                }
                if (*p < '9') {
                    ++*p;
                    continue;
                }
                if (--p == dot) return -1;
            }
            if (pack_work_dir(name, sub_dir, target) != 0) return -1;
            delete_dir_tree(sub_dir, nullptr);
            std::string h = host_of(sub_dir);
            if (!h.empty()) rmdir(h.c_str());
        }
    }
    return pack_directory(archive, directory, target);
}

// The work directory is gone on every way out. ARCPROC_CHANGED is shared by the levels: once an
// inner archive has a new name, the outer one is packed again even when its own extension is right
// already.
int16_t repack_to_target(char* path, uint16_t* flags, const ARCHIVEREC& target, int16_t n)
{
    char dir[DOS_PATH_SIZE];
    work_dir_path(dir, "", n);
    char copy[DOS_PATH_SIZE];
    snprintf(copy, sizeof copy, "%s", path);
    const char* base = strrchr(copy, '\\');
    const char* dot = strrchr(base != nullptr ? base : copy, '.');
    int16_t result;
    if (dot == nullptr || strcasecmp(dot + 1, target.extension) != 0) {
        set_extension(copy, sizeof copy, target.extension);
        // An existing file is not overwritten; the repack fails instead. After success the old
        // archive is still there under its old name, and deleting it is the caller's part.
        if (strlen(copy) >= ARC_PATH_SIZE || dos_exists(copy) || pack_work_dir(copy, dir, target) != 0) {
            result = REPACK_FAILED;
        } else {
            memcpy(path, copy, strlen(copy) + 1);
            *flags |= ARCPROC_CHANGED;
            result = REPACK_NEW_NAME;
        }
    } else if ((*flags & ARCPROC_CHANGED) == 0) {
        // The extension is right and nothing inside has changed, so the archive is left as it is.
        result = REPACK_SAME;
    } else {
        // GAME.ZIP waits as GAME.$$$ while the new one is made. It is deleted after success and
        // renamed back when the pack fails.
        char aside[DOS_PATH_SIZE];
        snprintf(aside, sizeof aside, "%s", copy);
        set_extension(aside, sizeof aside, "$$$");
        std::string from = host_of(copy), to = host_of(aside);
        if (from.empty() || to.empty() || rename(from.c_str(), to.c_str()) != 0) {
            remove_work_dir(n);
            return -1;
        }
        if (pack_work_dir(copy, dir, target) == 0) {
            force_delete(aside);
            result = REPACK_SAME;
        } else {
            force_delete(copy);
            rename(to.c_str(), from.c_str());
            result = REPACK_FAILED;
        }
    }
    remove_work_dir(n);
    return result;
}

int16_t process_archive(uint16_t* flags, char* path, FILEENTRY* entry, int16_t area, const ARCHIVEREC& source,
                        const ARCHIVEREC& target)
{
    budget = BUDGET{};
    int16_t n;
    int16_t opened = open_work_dir(path, source, *flags, &n);
    if (opened != 0) return opened;
    char dir[DOS_PATH_SIZE];
    work_dir_path(dir, "", n);
    // Also entered for a scan alone, since open_work_dir scans each inner archive it unpacks.
    if ((*flags & (ARCPROC_INNER | ARCPROC_SCAN)) && convert_inner_archives(flags, dir, target, 0) != 0) {
        remove_work_dir(n);
        return -1;
    }
    // Has to come before the repack, which deletes the work directory.
    if (entry != nullptr && area >= 0) extract_file_id(entry, area, n);
    int16_t r = repack_to_target(path, flags, target, n);
    // path may have been changed by the repack and names the archive as it is now.
    if (r != REPACK_FAILED) add_comment_and_include(path, target, area < 0 ? 0 : area);
    return r;
}

// Tries the names in file_ids.ctl in their order, takes the first one found in the work directory
// and appends its text to the area's file. The offset is set in entry alone; saving the entry is
// the caller's part.
void extract_file_id(FILEENTRY* entry, int16_t area, int16_t n)
{
    if (entry->ext_desc_offset >= 0) return;
    char ctl[DOS_PATH_SIZE];
    if (make_path(ctl, "file_ids.ctl", DIR_SYSTEM) != 0) return;
    std::string ctl_host = host_of(ctl);
    FILE* names = ctl_host.empty() ? nullptr : fopen(ctl_host.c_str(), "r");
    if (names == nullptr) return;
    char dir[DOS_PATH_SIZE];
    work_dir_path(dir, "", n);
    std::string dir_host = host_of(dir);
    char real_dir[PATH_MAX];
    if (dir_host.empty() || realpath(dir_host.c_str(), real_dir) == nullptr) {
        fclose(names);
        return;
    }
    int desc = -1;
    char line[256];
    while (desc < 0 && fgets(line, sizeof line, names) != nullptr) {
        line[strcspn(line, "\r\n")] = '\0';
        // Cuts the line to 12 characters, the length of a full 8.3 name.
        line[12] = '\0';
        if (!plain_file_name(line)) continue;
        // The name as the archive spelled it, found without regard to case,
        // and read only as a plain file inside the work directory.
        DIR* d = opendir(real_dir);
        if (d == nullptr) break;
        while (dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, line) != 0) continue;
            int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st;
            // Asked of the open descriptor, so the file checked is the very file that is read.
            if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                desc = fd;
                break;
            }
            if (fd >= 0) close(fd);
        }
        closedir(d);
    }
    fclose(names);
    if (desc < 0) return;
    FILE* in = fdopen(desc, "r");
    char inf[AREA_PATH_MAX];
    make_file_area_path(inf, area, FAPATH_INF);
    std::string inf_host = host_of(inf);
    // "r+b" does not create the file: an area without one gets no description.
    FILE* out = inf_host.empty() ? nullptr : fopen(inf_host.c_str(), "r+b");
    if (in == nullptr || out == nullptr || fseek(out, 0, SEEK_END) != 0) {
        // fclose closes desc as well; it is closed directly when fdopen has failed.
        if (in != nullptr)
            fclose(in);
        else
            close(desc);
        if (out != nullptr) fclose(out);
        return;
    }
    // The old end of the file is where the new text starts, and the entry will point there.
    long at = ftell(out);
    // Text lines end with one line feed each; a description is bounded so
    // a huge member cannot grow the area file without end.
    constexpr long DESC_MAX = 16384;
    long written = 0;
    char text[298];
    // A line longer than the buffer comes in pieces of up to 297 characters. A piece without a
    // line end gets no line feed, so the pieces join again. The limit is tested before each piece,
    // so the last one can go past it.
    while (written < DESC_MAX && fgets(text, sizeof text, in) != nullptr) {
        size_t len = strcspn(text, "\r\n");
        bool ended = text[len] != '\0';
        text[len] = '\0';
        // 0x1A is the DOS end-of-file character. The zero put there makes fputs stop, so the rest
        // of that piece is dropped, while the lines after it are still read.
        for (size_t i = 0; i < len; ++i)
            if (text[i] == 0x1A) text[i] = '\0';
        fputs(text, out);
        if (ended) fputc('\n', out);
        written += static_cast<long>(len) + 1;
    }
    fputc('\n', out);
    fputc('\0', out);
    bool ok = fflush(out) == 0;
    fclose(out);
    fclose(in);
    if (ok && at >= 0) entry->ext_desc_offset = static_cast<int32_t>(at);
}

// On success path is overwritten with the name of the copy, so its buffer must hold ARC_PATH_SIZE
// bytes; on failure it is unchanged.
int16_t copy_to_temp(char* path, int16_t wait)
{
    if (wait) wait_copy_lock();
    const char* base = strrchr(path, '\\');
    base = base != nullptr ? base + 1 : path;
    // The first dot counts, not the last: FILES.TAR.GZ is copied as temp.TAR.GZ.
    const char* dot = strchr(base, '.');
    char name[DOS_PATH_SIZE];
    snprintf(name, sizeof name, "temp.%s", dot != nullptr ? dot + 1 : "");
    char dest[DOS_PATH_SIZE];
    if (make_path(dest, name, DIR_TEMP) != 0) return -1;
    std::string from = host_of(path), to = host_of(dest);
    if (from.empty() || to.empty() || strlen(dest) >= ARC_PATH_SIZE) return -1;
    int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return -1;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0640);
    bool ok = out >= 0;
    char buf[65536];
    ssize_t got = 0;
    while (ok && (got = read(in, buf, sizeof buf)) > 0) ok = write(out, buf, static_cast<size_t>(got)) == got;
    if (got < 0) ok = false;
    close(in);
    // close can report a write error that write itself did not.
    if (out >= 0 && close(out) != 0) ok = false;
    if (!ok) {
        unlink(to.c_str());
        return -1;
    }
    memcpy(path, dest, strlen(dest) + 1);
    return 0;
}

int16_t test_uploaded_archive(const char* path)
{
    // The archiver's own test does not look at where members would land,
    // and some pass a file cut short: the headers are checked first, as
    // an unpack checks them.
    ARCHIVEREC r;
    if (find_archiver(path, &r, ARCCMD_TEST) != 0) return -1;
    refusal.clear();
    std::string host = host_of(path);
    // The full limits apply, not what the budget has left, as nothing is unpacked here.
    const char* why = host.empty() ? "no such file" : headers_refusal(host, limits.members, limits.total_bytes);
    if (why != nullptr) {
        refuse(path, why);
        // The same answer as for a failed test; last_unpack_refusal gives the reason.
        return 0;
    }
    return test_archive(path);
}

// 1 when a description was added and -1 when the unpack failed. 0 covers the rest: the entry has
// one already, no archiver unpacks the file, or no description was found.
int16_t describe_from_archive(FILEENTRY* entry, int16_t area)
{
    if (entry->ext_desc_offset >= 0) return 0;
    ARCHIVEREC source;
    if (find_archiver(entry->path, &source, ARCCMD_UNPACK) != 0) return 0;
    budget = BUDGET{};
    int16_t n;
    if (open_work_dir(entry->path, source, 0, &n) != 0) return -1;
    extract_file_id(entry, area, n);
    remove_work_dir(n);
    return entry->ext_desc_offset >= 0 ? 1 : 0;
}
