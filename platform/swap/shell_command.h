// Command lines the sysop wrote (batch files, shells, hot keys) are the only
// ones run through a shell: COMSPEC when it is set, else /bin/sh, given the
// line after "-c". Every value substituted into such a line goes in single-
// quoted, so the shell takes it as one word and runs nothing in it.
#pragma once

#include <cstddef>

// The command interpreter: COMSPEC, or "/bin/sh" when COMSPEC is unset or
// empty.
const char* get_command_shell();

// Appends value to the terminated text in out as one single-quoted shell
// word ('\'' for each quote inside). Returns 0, or -1 (out unchanged) when
// it does not fit in size bytes.
int append_shell_quoted(char* out, size_t size, const char* value);

// Runs command_line through the command interpreter with the program swapped
// out; results as swap_exec.
int swap_exec_shell(const char* command_line, const char* swap_file_path, int flags);
