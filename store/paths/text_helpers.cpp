/*
 * Independent helpers for reading lines, searching text without case and testing DOS directories.
 */
#include <cctype>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "platform/host/dos_path.h"
#include "store/paths/paths.h"

namespace {

// toupper is undefined for negative values, hence the cast of char first.
unsigned char upper(char c) { return static_cast<unsigned char>(toupper(static_cast<unsigned char>(c))); }

}  // namespace

char* read_line(char* buffer, int size, FILE* stream)
{
    if (!fgets(buffer, size, stream)) return nullptr;
    size_t len = strlen(buffer);
    // A line longer than size - 1 bytes has no line feed here; its remainder comes with the next
    // call.
    if (len > 0 && buffer[len - 1] == '\n') buffer[len - 1] = '\0';
    return buffer;
}

const char* find_nocase(const char* text, const char* word)
{
    size_t wlen = strlen(word);
    for (const char* t = text; *t; ++t) {
        size_t i = 0;
        while (i < wlen && t[i] && upper(t[i]) == upper(word[i])) ++i;
        if (i == wlen) return t;
    }
    // An empty word matches at the start, even in an empty text where the loop never runs.
    return wlen == 0 ? text : nullptr;
}

int check_dir_exists(char* path)
{
    if (!isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':') return -1;
    // Handled before the backslash is stripped, since "C:\" without it no longer names the root.
    if (path[2] == '\\' && path[3] == '\0') {
        const char* root = get_drive_root(path[0]);
        struct stat st;
        return (root && stat(root, &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : -1;
    }
    size_t len = strlen(path);
    if (len > 3 && path[len - 1] == '\\') path[len - 1] = '\0';
    struct stat st;
    return (host_stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
}
