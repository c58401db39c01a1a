/*
 * Turns a menu command's data into a file path in out, which must hold DOS_PATH_SIZE bytes; with
 * empty data it runs the ask callback and reads a name from the caller.
 */
#include <cstdio>

#include "extras/textfiles/text_files.h"
#include "layouts/prompt_numbers.h"
#include "platform/terminal/terminal.h"
#include "session/prompts/prompt_output.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int NAME_CHARS = 80;

}  // namespace

bool command_file_path(const char* data, void (*ask)(), char* out)
{
    if (data[0] != '\0') return resolve_path(data, out, DOS_PATH_SIZE, -1) == 0;
    ask();
    char typed[NAME_CHARS + 1] = {};
    input_line(typed, NAME_CHARS);
    // A blank answer or a hang-up gives up without a message.
    if (typed[0] == '\0' || run_state().session.logged_off) return false;
    // A typed name is a file of the menu screens directory, nothing
    // outside it.
    if (make_caller_path(out, DOS_PATH_SIZE, typed, DIR_SCREENS) != 0) {
        print_prompt(PROMPT_ACCESS_DENIED);
        return false;
    }
    return true;
}
