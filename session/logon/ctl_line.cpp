// Line reading for the logon's control files (limits.ctl, newuser.ctl).
#include <cstring>

#include "session/logon/logon_internal.h"

char* read_ctl_line(char* buffer, int size, FILE* f)
{
    if (!fgets(buffer, size, f)) return nullptr;
    size_t len = strlen(buffer);
    if (len && buffer[len - 1] == '\n') {
        buffer[--len] = 0;
    } else {
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') {}
    }
    if (len && buffer[len - 1] == '\r') buffer[--len] = 0;
    return buffer;
}
