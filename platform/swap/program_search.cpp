// DOS-style program search over host directories.
#include "platform/swap/program_search.h"

#include "platform/host/dos_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns a program name into the host path of a runnable file. A name holding a separator or colon
// is resolved as a path and looked for there; a bare name goes through the current directory and
// PATH. Both ways try the spellings from candidates() and stop at the first runnable file. One
// that is present but not executable is remembered while the search goes on, and decides the error
// code if nothing better turns up.
constexpr int DOSERR_NOT_FOUND = 2;
constexpr int DOSERR_NO_PATH = 3;
constexpr int DOSERR_DENIED = 5;

// Returns a pointer into path, just past the last separator; the colon counts, so "C:SZ" gives
// "SZ", and a path ending in a separator gives an empty name.
const char* base_of(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
    return base;
}

// The names to try for one program name, in order.
std::vector<std::string> candidates(const char* name)
{
    std::vector<std::string> out{name};
    const char* base = base_of(name);
    // Searched in the base name alone, so the dots in "..\SZ" do not pass for an extension.
    const char* dot = strrchr(base, '.');
    if (!dot) {
        out.push_back(std::string(name) + ".EXE");
        out.push_back(std::string(name) + ".COM");
    } else if (strcasecmp(dot, ".EXE") == 0 || strcasecmp(dot, ".COM") == 0) {
        // "SZ.EXE" is also tried as "SZ"; a base name that is nothing but the extension would
        // leave no name to try.
        if (dot != base) out.push_back(std::string(name, size_t(dot - name)));
    }
    return out;
}

// 0 runnable, DOSERR_DENIED present but not runnable, DOSERR_NOT_FOUND.
int check_file(const char* host_path)
{
    struct stat st;
    if (stat(host_path, &st) != 0) return DOSERR_NOT_FOUND;
    // A directory that happens to bear the program's name must not stop the search.
    if (!S_ISREG(st.st_mode)) return DOSERR_NOT_FOUND;
    return access(host_path, X_OK) == 0 ? 0 : DOSERR_DENIED;
}

// Looks for name in one host directory: the exact spelling first, then the
// first entry (in byte order) that matches without regard to case.
int find_in_dir(const std::string& dir, const std::string& name, std::string& found)
{
    std::string exact = dir + "/" + name;
    int r = check_file(exact.c_str());
    if (r != DOSERR_NOT_FOUND) {
        found = exact;
        return r;
    }
    DIR* d = opendir(dir.c_str());
    if (!d) return DOSERR_NOT_FOUND;
    std::string best;
    // readdir gives no fixed order, so the smallest name is kept to make the choice repeatable: of
    // "Sz" and "sz", "Sz" wins.
    while (dirent* e = readdir(d))
        if (strcasecmp(e->d_name, name.c_str()) == 0 && (best.empty() || strcmp(e->d_name, best.c_str()) < 0))
            best = e->d_name;
    closedir(d);
    if (best.empty()) return DOSERR_NOT_FOUND;
    found = dir + "/" + best;
    return check_file(found.c_str());
}

int put_result(const std::string& path, char* out, size_t size)
{
    // One more byte for the terminator; when the path does not fit, out stays untouched and errno
    // tells this apart from a plain miss.
    if (path.size() + 1 > size) {
        errno = ENAMETOOLONG;
        return DOSERR_NOT_FOUND;
    }
    memcpy(out, path.c_str(), path.size() + 1);
    return 0;
}

int locate_with_directory(const char* name, char* out, size_t size)
{
    // A host path (COMSPEC=/bin/sh, a door configured as /usr/bin/sz) is
    // taken as it stands when it names a program; otherwise it is a DOS path.
    if (name[0] == '/' && check_file(name) == 0) return put_result(name, out, size);
    int result = DOSERR_NOT_FOUND;
    bool dir_seen = false;
    for (const std::string& c : candidates(name)) {
        char host[HOST_PATH_MAX];
        struct stat st;
        if (dos_to_host_path_stat(c.c_str(), host, sizeof host, &st) != 0) continue;
        std::string h(host);
        // Keeps the final slash: "/bin/sz" gives "/bin/". Without a slash, npos + 1 wraps to 0 and
        // the directory is empty.
        std::string dir = h.substr(0, h.find_last_of('/') + 1);
        struct stat dst;
        if (!dir.empty() && stat(dir.c_str(), &dst) == 0 && S_ISDIR(dst.st_mode)) dir_seen = true;
        int r = check_file(host);
        if (r == 0) return put_result(h, out, size);
        if (r == DOSERR_DENIED) result = DOSERR_DENIED;
    }
    // Code 3 is given when no candidate led to an existing directory, so a missing file in a real
    // directory stays 2.
    if (result == DOSERR_NOT_FOUND && !dir_seen) result = DOSERR_NO_PATH;
    return result;
}

std::vector<std::string> search_dirs()
{
    std::vector<std::string> dirs{"."};
    const char* path = getenv("PATH");
    if (!path) return dirs;
    std::string all(path);
    size_t start = 0;
    // The <= lets a trailing colon count as one last empty element: "/bin:" gives "/bin" and ".".
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        // An empty PATH element means the current directory.
        dirs.push_back(dir.empty() ? "." : dir);
        start = end + 1;
    }
    return dirs;
}

}  // namespace

int locate_program(const char* name, char* out, size_t size)
{
    if (!name || !*name) return DOSERR_NOT_FOUND;
    if (strpbrk(name, "/\\:")) return locate_with_directory(name, out, size);
    int result = DOSERR_NOT_FOUND;
    // Directories form the outer loop, so "SZ.COM" in an earlier directory wins over "SZ" in a
    // later one.
    for (const std::string& dir : search_dirs()) {
        for (const std::string& c : candidates(name)) {
            std::string found;
            int r = find_in_dir(dir, c, found);
            if (r == 0) return put_result(found, out, size);
            if (r == DOSERR_DENIED) result = DOSERR_DENIED;
        }
    }
    return result;
}
