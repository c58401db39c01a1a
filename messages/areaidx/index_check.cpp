/*
 * Reports on the console what rebuild_area_index did: nothing for a whole index, the area count
 * for a built one, and a program exit when writing failed.
 */
#include "messages/areaidx/index_check.h"

#include <cstddef>

#include "platform/terminal/terminal.h"
#include "session/paths/program_exit.h"
#include "store/areaidx/area_index.h"

void check_area_index(int kind)
{
    char path[128];
    make_area_index_path(path, sizeof path, kind);
    size_t count = 0;
    int state = rebuild_area_index(kind, &count);
    if (state == AREAIDX_WHOLE) return;
    out_printf("\nBuilding %s - ", path);
    if (state == AREAIDX_NOT_WRITTEN) exit_program(1, "Error creating %s\n", path);
    out_printf("%u areas", static_cast<unsigned>(count));
}
