// Menu command 161: deleting the files that match a pattern.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "extras/textfiles/text_files.h"
#include "layouts/prompt_numbers.h"
#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "platform/terminal/terminal.h"
#include "session/dispatch/dispatch.h"
#include "session/prompts/prompt_output.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int SPEC_CHARS = 80;

}  // namespace

// Works in two passes: the search fills names first and files are unlinked after, so no deletion
// happens while find_first/find_next is still walking the directory.
int delete_files_command(MENUCMD* command)
{
    char spec[DOS_PATH_SIZE] = {};
    if (command->data[0] != '\0') {
        // A pattern resolve_path rejects ends the command with no message.
        if (resolve_path(command->data, spec, -1) != 0) return FEATURE_DONE;
    } else {
        print_input_prompt(PROMPT_DELETE_FILENAME);
        char typed[SPEC_CHARS + 1] = {};
        input_line(typed, SPEC_CHARS);
        if (typed[0] == '\0' || run_state().session.logged_off) return FEATURE_DONE;
        // A typed pattern names files of the current directory only:
        // no drive, no directory, no "..".
        if (!plain_file_name(typed)) {
            print_prompt(PROMPT_ACCESS_DENIED);
            return FEATURE_DONE;
        }
        snprintf(spec, sizeof spec, "%s", typed);
    }
    const char* slash = strrchr(spec, '\\');
    // The search yields bare names, so the directory is put back in front. The slash is kept:
    // C:\TXT\*.BAK gives C:\TXT\, and a pattern without a backslash gives an empty dir.
    std::string dir = slash != nullptr ? std::string(spec, static_cast<size_t>(slash - spec + 1)) : "";
    std::vector<std::string> names;
    DOSFIND found;
    for (int r = find_first(spec, 0, &found); r == 0; r = find_next(&found)) names.emplace_back(found.name);
    for (const std::string& name : names) {
        std::string path = dir + name;
        // A file that cannot be unlinked is skipped, neither logged nor shown, and the rest still
        // go.
        if (host_unlink(path.c_str()) != 0) continue;
        // Upper-casing comes after the unlink, which needs the name as found; it lets the LOG.ASC
        // test below match any case.
        for (char& c : path) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        if (path.find("LOG.ASC") == std::string::npos) log_caller("Deleted %s", path.c_str());
        out_value_text(path.c_str(), -1);
        out_printf(" deleted\n");
    }
    return FEATURE_DONE;
}
