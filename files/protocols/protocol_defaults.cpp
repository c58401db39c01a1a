/*
 * Fills a new protocol record by zeroing it and then setting a few starting values, taking the log
 * file's name from the DSZLOG environment variable when that is set.
 */
#include "files/protocols/protocols.h"

#include <cstdlib>
#include <cstring>

#include "layouts/text_field.h"

void default_protocol(PROTOCOL* p)
{
    memset(p, 0, sizeof *p);
    set_text_field(p->name, "A protocol");
    p->efficiency = 1.0f;
    const char* dszlog = getenv("DSZLOG");
    if (dszlog != nullptr) set_text_field(p->log_file, dszlog);
    p->log_lines = 1;
    p->name_field = 10;
    set_text_field(p->dl_error_codes, "e,E");
    set_text_field(p->ul_error_codes, "E,e");
    set_text_field(p->carrier_codes, "L,l");
    p->cps_field = 4;
}
