// The command interpreter and single-quoting of substituted values.
#include "platform/swap/shell_command.h"

#include "platform/swap/swap_exec.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Chooses the command interpreter, quotes values for its command lines and runs such lines through
// swap_exec.
const char* get_command_shell()
{
    const char* comspec = getenv("COMSPEC");
    return comspec && *comspec ? comspec : "/bin/sh";
}

// The word is built whole before the size check, so a failure leaves out as it was. The value it's
// becomes 'it'\''s'; null becomes ''.
int append_shell_quoted(char* out, size_t size, const char* value)
{
    std::string word = "'";
    for (const char* p = value ? value : ""; *p; ++p) {
        if (*p == '\'')
            word += "'\\''";
        else
            word += *p;
    }
    word += "'";
    size_t have = strnlen(out, size);
    if (have >= size || have + word.size() + 1 > size) return -1;
    memcpy(out + have, word.c_str(), word.size() + 1);
    return 0;
}

int swap_exec_shell(const char* command_line, const char* swap_file_path, int flags)
{
    const char* shell = get_command_shell();
    // The line is a single argument. With "-c" and a blank before it, at most 123 characters fit
    // the 126-character tail limit of swap_exec.
    const char* argv[] = {shell, "-c", command_line ? command_line : "", nullptr};
    return swap_exec(shell, argv, swap_file_path, flags);
}
