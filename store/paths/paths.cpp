/*
 * Turns a name and a directory kind into a full DOS path, with the directories taken from the
 * configuration in run_state(). make_path does the joining; the caller, node and terminal variants
 * and resolve_path add a check or a rewrite around it. Results reach the caller's buffer through
 * put_path, which copies only what fits.
 */
#include "store/paths/paths.h"

#include <cctype>
#include <cstring>

#include "layouts/text_field.h"
#include "store/records/runstate.h"

namespace {

const char* dir_of_kind(const CONFIG& cfg, int kind)
{
    switch (kind) {
    case DIR_SCREENS: return cfg.screens_dir;
    case DIR_SYSTEM: return cfg.system_dir;
    case DIR_MSGBASE: return cfg.msgbase_dir;
    case DIR_FILEBASE: return cfg.filebase_dir;
    case DIR_NODELIST: return cfg.nodelist_dir;
    case DIR_TEMP: return cfg.temp_dir;
    default: return nullptr;
    }
}

// Copies text into out when it fits; -1 (out unchanged) otherwise.
int put_path(char* out, size_t size, const char* text)
{
    size_t len = strlen(text);
    if (len >= size) return -1;
    // memmove, because text may overlap out when resolve_path is given one buffer as source and
    // result.
    memmove(out, text, len + 1);
    return 0;
}

// True when a component of path, between '\\', '/' and ':', is "..".
bool has_parent_step(const char* path)
{
    const char* start = path;
    for (const char* p = path;; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':' || *p == '\0') {
            // Only a component of exactly two dots counts: "a\..\b" is caught, "a..b" is not.
            if (p - start == 2 && start[0] == '.' && start[1] == '.') return true;
            if (*p == '\0') return false;
            start = p + 1;
        }
    }
}

}  // namespace

int plain_file_name(const char* name)
{
    if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
    // Read as unsigned, so bytes from 128 up do not turn negative and fail the control byte test.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (*p < 32 || *p == '\\' || *p == '/' || *p == ':') return 0;
    return 1;
}

int make_caller_path(char* out, size_t size, const char* name, int kind)
{
    return plain_file_name(name) ? make_path(out, size, name, kind) : -1;
}

int make_path(char* out, size_t size, const char* name, int kind)
{
    const char* dir = dir_of_kind(run_state().config, kind);
    if (!dir || has_parent_step(name)) return -1;
    char path[256];
    size_t dlen = text_field_length(dir, sizeof(CONFIG::system_dir));
    // An empty directory gets no separator, which leaves the bare name instead of a path from the
    // drive's root.
    const char* sep = (dlen > 0 && dir[dlen - 1] != '\\') ? "\\" : "";
    int n = snprintf(path, sizeof path, "%.*s%s%s", static_cast<int>(dlen), dir, sep, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return -1;
    return put_path(out, size, path);
}

int make_node_path(char* out, size_t size, const char* name, int kind)
{
    char path[256];
    if (make_path(path, sizeof path, name, kind) != 0) return -1;
    int node = run_state().node_number;
    if (node >= 2) {
        char* last = strrchr(path, '\\');
        // The dot is looked for behind the last backslash only: on node 3 "C:\BBS.1\LOG" becomes
        // "C:\BBS.1\LOG.3", with the directory's own dot kept.
        char* base = last ? last + 1 : path;
        char* dot = strrchr(base, '.');
        if (dot) *dot = '\0';
        size_t len = strlen(path);
        int n = snprintf(path + len, sizeof path - len, ".%d", node);
        if (n < 0 || static_cast<size_t>(n) >= sizeof path - len) return -1;
    }
    return put_path(out, size, path);
}

int resolve_path(const char* source, char* out, size_t size, int default_kind)
{
    if (has_parent_step(source)) return -1;
    // Tested before the backslash rule below, which would otherwise copy "2:\menu.txt" unchanged
    // instead of joining "menu.txt" to directory 2.
    if (source[0] >= '0' && source[0] <= '5' && source[1] == ':' && source[2] == '\\')
        return make_path(out, size, source + 3, source[0] - '0');
    if (strchr(source, '\\') || default_kind < 0 || default_kind >= DIRKIND_COUNT) return put_path(out, size, source);
    return make_path(out, size, source, default_kind);
}

void make_dir_path(char* dest, int dirkind, const char* name)
{
    // Cleared before make_path reads name, so name must not point into dest. An empty dest is the
    // only sign of failure the caller gets.
    dest[0] = '\0';
    if (make_path(dest, DOS_PATH_SIZE, name, dirkind) != 0) dest[0] = '\0';
}
