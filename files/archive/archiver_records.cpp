/*
 * Clears an archiver record first, since clearing later would erase its default name.
 */
#include "files/archive/archives.h"

#include <cstring>

#include "layouts/text_field.h"

void init_archiver_record(ARCHIVEREC* record)
{
    memset(record, 0, sizeof *record);
    set_text_field(record->name, "An archive");
}
