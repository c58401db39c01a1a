/*
 * Builds the version line in a caller's buffer and prints it with the maker's notice around it.
 */
#include <cstdio>

#include "platform/terminal/terminal.h"
#include "session/localscreens/local_screens.h"
#include "store/records/version.h"

void format_version(char* buffer)
{
    if (!buffer) return;
    // The year is cut to two digits: 2026 % 100 gives 26.
    std::snprintf(buffer, VERSION_LINE_SIZE, "Velnor BBS v%.2f (%02d/%02d/%02d)", VLNR_VERSION, VLNR_BUILD_MONTH,
                  VLNR_BUILD_DAY, VLNR_BUILD_YEAR % 100);
}

void show_version()
{
    char line[VERSION_LINE_SIZE];
    format_version(line);
    out_printf("\n%s\n", line);
    out_printf("%s", "Written by the Velnor BBS developers. Free software.\n\n");
}
