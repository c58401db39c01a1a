#include "platform/host/dos_path.h"

#include "platform/host/host_error.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_drive(const char* p) { return isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':'; }

// Splits text into components and applies them to parts: "." is dropped and
// ".." removes the last part. Returns false when ".." would leave the root.
bool apply_components(const char* text, std::vector<std::string>& parts)
{
    const char* p = text;
    while (*p) {
        while (is_separator(*p)) p++;
        const char* start = p;
        while (*p && !is_separator(*p)) p++;
        std::string part(start, size_t(p - start));
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    return true;
}

// Components of the current directory on drive, when the host working
// directory lies inside that drive's root.
void current_dir_parts(char drive, std::vector<std::string>& parts)
{
    char cwd[HOST_PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return;
    const char* root = get_drive_root(drive);
    size_t n = strlen(root);
    if (strcmp(root, "/") == 0)
        n = 0;
    else if (strncmp(cwd, root, n) != 0 || (cwd[n] != 0 && cwd[n] != '/'))
        return;
    apply_components(cwd + n, parts);
}

// What one directory held when it was last read: each name by its
// lower-cased form, the first in byte order when several differ only in
// case, so the choice never depends on the directory's own order. A
// listing is used only while the directory's modification time is the one
// it was read at, and only when it was read at least RACY_MS after that
// time: the file system's clock ticks coarsely, so a change in the same
// tick as the reading could leave the time as it was. Misses are answered
// from the listing too, so a name that is looked for again and again but
// does not exist costs one look at its directory.
struct DIRLISTING {
    timespec mtime{};
    timespec read_at{};
    std::unordered_map<std::string, std::string> names;
};

constexpr size_t LISTING_LIMIT = 64;
constexpr int64_t RACY_MS = 50;
std::unordered_map<std::string, DIRLISTING> listings;

std::string lower_name(const std::string& name)
{
    std::string out = name;
    for (char& c : out) c = char(tolower(static_cast<unsigned char>(c)));
    return out;
}

int64_t ms_of(const timespec& t) { return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool listing_current(const DIRLISTING& l, const struct stat& dir_st)
{
    return same_time(l.mtime, dir_st.st_mtim) && ms_of(l.read_at) - ms_of(l.mtime) >= RACY_MS;
}

bool read_listing(const std::string& dir, const struct stat& dir_st, DIRLISTING& l)
{
    DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return false;
    l.names.clear();
    l.mtime = dir_st.st_mtim;
    clock_gettime(CLOCK_REALTIME, &l.read_at);
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        auto [it, added] = l.names.emplace(lower_name(name), name);
        if (!added && name < it->second) it->second = name;
    }
    closedir(d);
    return true;
}

// The entry of dir whose name equals name without regard to case. dir_st
// is the directory's stat when the caller has it (null: looked up here).
bool find_case_blind(const std::string& dir, const struct stat* dir_st, const std::string& name, std::string& found)
{
    struct stat own;
    if (!dir_st) {
        if (stat(dir.empty() ? "/" : dir.c_str(), &own) != 0) return false;
        dir_st = &own;
    }
    if (!S_ISDIR(dir_st->st_mode)) return false;
    auto at = listings.find(dir);
    if (at == listings.end() || !listing_current(at->second, *dir_st)) {
        if (at == listings.end() && listings.size() >= LISTING_LIMIT) listings.clear();
        DIRLISTING& l = listings[dir];
        if (!read_listing(dir, *dir_st, l)) {
            listings.erase(dir);
            return false;
        }
        at = listings.find(dir);
    }
    auto hit = at->second.names.find(lower_name(name));
    if (hit == at->second.names.end()) return false;
    found = hit->second;
    return true;
}

bool path_exists(const std::string& p, struct stat* st) { return lstat(p.c_str(), st) == 0; }

std::string join_host(const char* root, const std::vector<std::string>& parts)
{
    std::string out = strcmp(root, "/") == 0 ? "" : root;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

// Case-blind results by the path as spelled. An entry is used only while the
// file it names still exists; the program is single-threaded.
constexpr size_t CASE_CACHE_LIMIT = 512;
std::unordered_map<std::string, std::string> case_cache;

std::string walk_case_blind(const char* root, const std::vector<std::string>& parts, struct stat* st)
{
    std::string out = strcmp(root, "/") == 0 ? "" : root;
    bool parent_exists = true;
    for (const std::string& part : parts) {
        std::string next = out + "/" + part;
        std::string found;
        if (parent_exists && !path_exists(next, st)) {
            if (find_case_blind(out, nullptr, part, found))
                next = out + "/" + found;
            else
                parent_exists = false;
        }
        out = next;
    }
    if (!parent_exists || !path_exists(out, st)) st->st_mode = 0;
    return out;
}

// The last component looked up case-blind in a parent that exists under
// its exact name, the common case (a file that is not there, or spelled in
// another case): one look at the parent. False when the parent is not such
// a directory (the whole walk is needed then).
bool resolve_last(const std::string& exact, const std::vector<std::string>& parts, struct stat* st, std::string& out)
{
    size_t slash = exact.rfind('/');
    if (slash == std::string::npos) return false;
    std::string parent = exact.substr(0, slash);
    struct stat pst;
    if (lstat(parent.empty() ? "/" : parent.c_str(), &pst) != 0 || !S_ISDIR(pst.st_mode)) return false;
    std::string found;
    if (!find_case_blind(parent, &pst, parts.back(), found)) {
        st->st_mode = 0;
        out = exact;
        return true;
    }
    out = parent + "/" + found;
    if (!path_exists(out, st)) st->st_mode = 0;
    return true;
}

// Resolves the components under root; st gets the lstat of the result
// (st_mode 0 when it does not exist).
std::string resolve_case(const char* root, const std::vector<std::string>& parts, struct stat* st)
{
    std::string exact = join_host(root, parts);
    auto hit = case_cache.find(exact);
    if (hit != case_cache.end()) {
        if (path_exists(hit->second, st)) return hit->second;
        case_cache.erase(hit);
    }
    if (path_exists(exact, st)) return exact;
    st->st_mode = 0;
    if (parts.empty()) return exact;
    std::string out;
    if (!resolve_last(exact, parts, st, out)) out = walk_case_blind(root, parts, st);
    if (st->st_mode != 0 && out != exact) {
        if (case_cache.size() >= CASE_CACHE_LIMIT) case_cache.clear();
        case_cache[exact] = out;
    }
    return out;
}

int copy_out(const std::string& s, char* out, size_t size)
{
    if (s.size() + 1 > size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(out, s.c_str(), s.size() + 1);
    return 0;
}

// Length of root as a prefix of host path (0 for "/"), or -1.
long root_prefix(const char* root, const char* host_path)
{
    if (strcmp(root, "/") == 0) return 0;
    size_t n = strlen(root);
    if (strncmp(host_path, root, n) != 0 || (host_path[n] != 0 && host_path[n] != '/')) return -1;
    return long(n);
}

}  // namespace

int dos_to_host_path(const char* dos_path, char* host_path, size_t size)
{
    struct stat st;
    return dos_to_host_path_stat(dos_path, host_path, size, &st);
}

int dos_to_host_path_stat(const char* dos_path, char* host_path, size_t size, struct stat* st)
{
    st->st_mode = 0;
    if (!dos_path || !host_path || size == 0) {
        errno = EINVAL;
        return -1;
    }
    char drive = get_current_drive();
    const char* rest = dos_path;
    if (has_drive(dos_path)) {
        drive = char(toupper(static_cast<unsigned char>(dos_path[0])));
        rest = dos_path + 2;
    }
    const char* root = get_drive_root(drive);
    if (!root) {
        errno = EINVAL;
        return -1;
    }
    std::vector<std::string> parts;
    if (!is_separator(rest[0])) current_dir_parts(drive, parts);
    if (!apply_components(rest, parts)) {
        errno = EACCES;
        return -1;
    }
    return copy_out(resolve_case(root, parts, st), host_path, size);
}

int host_to_dos_path(const char* host_path, char* dos_path, size_t size)
{
    char current = get_current_drive();
    char best_drive = 0;
    long best_len = -1;
    for (int i = -1; i < 26; i++) {
        char drive = i < 0 ? current : char('A' + i);
        long n = root_prefix(get_drive_root(drive), host_path);
        if (n > best_len) {
            best_len = n;
            best_drive = drive;
        }
    }
    if (best_len < 0 || host_path[0] != '/') {
        errno = ENOENT;
        return -1;
    }
    std::vector<std::string> parts;
    apply_components(host_path + best_len, parts);
    std::string out{best_drive, ':'};
    for (const std::string& part : parts) out += "\\" + part;
    if (parts.empty()) out += "\\";
    return copy_out(out, dos_path, size);
}

int get_program_dir(char* dos_path, size_t size)
{
    char exe[HOST_PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return record_host_error("readlink", "/proc/self/exe", "get_program_dir");
    exe[n] = 0;
    char* slash = strrchr(exe, '/');
    if (slash) slash[slash == exe ? 1 : 0] = 0;
    if (host_to_dos_path(exe, dos_path, size) != 0)
        return record_host_error("host_to_dos_path", exe, "get_program_dir");
    size_t len = strlen(dos_path);
    if (dos_path[len - 1] != '\\') {
        if (len + 2 > size) {
            errno = ENAMETOOLONG;
            return -1;
        }
        dos_path[len] = '\\';
        dos_path[len + 1] = 0;
    }
    return 0;
}
