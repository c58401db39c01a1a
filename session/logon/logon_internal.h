// Shared between the logon, new-user and logoff files of this module.
#pragma once

#include <cstdio>

void set_new_user_state(int state);

// Reads one line of a control file into buffer, at most size - 1 bytes
// without its CR LF; the rest of a longer line is skipped. Null at the end
// of the file.
char* read_ctl_line(char* buffer, int size, FILE* f);
