/*
 * Checks a name against the patterns in trashcan.txt, one to a line, up to the first match; a null
 * name or a file that cannot be opened counts as no match.
 */
#include <cstdio>
#include <cstring>

#include "extras/settings/user_settings.h"
#include "platform/fileio/shared_open.h"
#include "store/paths/paths.h"

namespace {

constexpr int TRASHCAN_LINE = 80;

}  // namespace

int is_trashcan_name(const char* name)
{
    char path[DOS_PATH_SIZE];
    if (name == nullptr || make_path(path, "trashcan.txt", DIR_SYSTEM) != 0) return 0;
    FILE* f = shared_open(path, "rt");
    if (!f) return 0;
    // Two extra bytes hold the newline and the terminator, so a line of 80 characters is read
    // whole.
    char line[TRASHCAN_LINE + 2];
    int found = 0;
    while (!found && fgets(line, sizeof line, f)) {
        bool whole = strchr(line, '\n') != nullptr;
        line[strcspn(line, "\r\n")] = 0;
        if (line[0] && wildcard_match(line, name)) found = 1;
        // The rest of an over-long line is not a pattern of its own.
        while (!whole && fgets(line, sizeof line, f)) whole = strchr(line, '\n') != nullptr;
    }
    fclose(f);
    return found;
}
