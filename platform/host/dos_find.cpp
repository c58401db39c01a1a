#include "platform/host/dos_find.h"

#include "platform/host/archive_bit.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_error.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct FINDNAMES {
    std::string dir;                 // host directory searched
    std::vector<std::string> names;  // matches, sorted
    int attrib;
};

namespace {

bool same_letter(char a, char b)
{
    return toupper(static_cast<unsigned char>(a)) == toupper(static_cast<unsigned char>(b));
}

// One half of a name against one half of a pattern. Only the last '*' seen
// is ever gone back to: whatever an earlier star took, the later one can
// take as well, so each star is tried once from the left and the work stays
// within the pattern's length times the name's (a run of stars is one).
bool half_match(const char* p, const char* pe, const char* n, const char* ne)
{
    const char* star_p = nullptr;  // pattern just after the last '*'
    const char* star_n = nullptr;  // where the name stood when that '*' began
    for (;;) {
        if (p < pe && *p == '*') {
            while (p < pe && *p == '*') p++;
            star_p = p;
            star_n = n;
            continue;
        }
        if (n == ne) {
            if (std::all_of(p, pe, [](char c) { return c == '?' || c == '*'; })) return true;
        } else if (p < pe && (*p == '?' || same_letter(*p, *n))) {
            p++;
            n++;
            continue;
        }
        if (!star_p || star_n == ne) return false;
        n = ++star_n;
        p = star_p;
    }
}

const char* last_dot_or_end(const char* s)
{
    const char* dot = strrchr(s, '.');
    return dot ? dot : s + strlen(s);
}

uint8_t attributes_of(const std::string& path, const char* name, const struct stat& st)
{
    uint8_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= FA_DIREC;
    if (name[0] == '.') a |= FA_HIDDEN;
    if (access(path.c_str(), W_OK) != 0) a |= FA_RDONLY;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) a |= FA_SYSTEM;
    if (S_ISREG(st.st_mode) && archive_bit_is_set(path.c_str(), st)) a |= FA_ARCH;
    return a;
}

bool wanted(uint8_t a, int attrib)
{
    const uint8_t special = FA_HIDDEN | FA_SYSTEM | FA_DIREC;
    return (a & special & ~attrib) == 0;
}

// Fills found from the next match that still exists and is wanted.
int fill_next(DOSFIND* found)
{
    FINDNAMES* f = found->names;
    while (f && found->next < f->names.size()) {
        const std::string& name = f->names[found->next++];
        std::string path = f->dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) continue;
        uint8_t a = attributes_of(path, name.c_str(), st);
        if (!wanted(a, f->attrib)) continue;
        snprintf(found->name, sizeof found->name, "%s", name.c_str());
        found->attrib = a;
        found->mtime = st.st_mtime;
        found->size = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(st.st_size);
        to_dos_time(st.st_mtime, &found->ftime, &found->fdate);
        return 0;
    }
    find_close(found);
    return -1;
}

}  // namespace

int dos_name_match(const char* pattern, const char* name)
{
    const char* pdot = last_dot_or_end(pattern);
    const char* ndot = last_dot_or_end(name);
    const char* pext = *pdot ? pdot + 1 : pdot;
    const char* next = *ndot ? ndot + 1 : ndot;
    return half_match(pattern, pdot, name, ndot) && half_match(pext, pext + strlen(pext), next, next + strlen(next));
}

void to_dos_time(time_t t, uint16_t* time_word, uint16_t* date_word)
{
    struct tm tm {};
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900 - 1980;
    if (year < 0) {
        *time_word = 0;
        *date_word = (1 << 5) | 1;  // 1 January 1980, the earliest DOS date
        return;
    }
    if (year > 127) year = 127;
    *time_word = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    *date_word = uint16_t((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

int find_first(const char* dos_pattern, int attrib, DOSFIND* found)
{
    found->names = nullptr;
    found->next = 0;
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(dos_pattern, host, sizeof host) != 0)
        return record_host_error("translate", dos_pattern, "find_first");
    // The pattern is the last component as the caller spelled it; the
    // directory is what the case-blind lookup made of the rest.
    const char* base = dos_pattern;
    for (const char* p = dos_pattern; *p; p++)
        if (*p == '\\' || *p == '/' || (*p == ':' && p == dos_pattern + 1)) base = p + 1;
    char* slash = strrchr(host, '/');
    std::string dir = slash == host ? "/" : std::string(host, size_t(slash - host));
    DIR* d = opendir(dir.c_str());
    if (!d) return record_host_error("opendir", dos_pattern, "find_first");
    FINDNAMES* f = new FINDNAMES{dir, {}, attrib};
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (dos_name_match(base, e->d_name)) f->names.push_back(e->d_name);
    }
    closedir(d);
    std::sort(f->names.begin(), f->names.end());
    found->names = f;
    return fill_next(found);
}

int find_next(DOSFIND* found) { return fill_next(found); }

void find_close(DOSFIND* found)
{
    delete found->names;
    found->names = nullptr;
    found->next = 0;
}
