// Removing a deleted user's votes from every question file.
#include <string>
#include <vector>

#include "extras/voting/vote_file.h"
#include "extras/voting/voting.h"
#include "platform/host/dos_find.h"
#include "store/paths/paths.h"

std::vector<std::string> list_vote_questions()
{
    std::vector<std::string> names;
    char spec[DOS_PATH_SIZE];
    // A path that cannot be built gives an empty list, just as no matches do.
    if (make_path(spec, "*.vte", DIR_SYSTEM) != 0) return names;
    DOSFIND found;
    for (int r = find_first(spec, 0, &found); r == 0; r = find_next(&found)) names.emplace_back(found.name);
    return names;
}

void remove_user_votes(const char* name)
{
    // A missing or empty name returns before any question file is opened.
    if (name == nullptr || name[0] == '\0') return;
    for (const std::string& file : list_vote_questions()) {
        char path[DOS_PATH_SIZE];
        // The list holds bare names, so each gets its directory again; one whose path fails is
        // skipped and the others continue.
        if (make_caller_path(path, file.c_str(), DIR_SYSTEM) == 0) update_vote_file(path, name, 0);
    }
}
