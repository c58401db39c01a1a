// Reading prtcls.dat: a u16 count, then PROTOCOL records of 758 bytes.
// The count is trusted only as far as the file really holds records.
#include "files/protocols/protocols.h"

#include "files/protocols/protocol_access.h"

#include <cerrno>
#include <cstdio>

#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/terminal/terminal.h"
#include "session/paths/logs.h"
#include "session/paths/paths.h"

namespace {

void force_terminators(PROTOCOL* p)
{
    force_text_terminator(p->name);
    force_text_terminator(p->sacs);
    force_text_terminator(p->upload_cmd);
    force_text_terminator(p->download_cmd);
    force_text_terminator(p->log_file);
    force_text_terminator(p->dl_ok_codes);
    force_text_terminator(p->ul_ok_codes);
    force_text_terminator(p->dl_error_codes);
    force_text_terminator(p->ul_error_codes);
    force_text_terminator(p->carrier_codes);
}

}  // namespace

int16_t find_protocol_by_key(char key, PROTOCOL* out)
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "prtcls.dat", DIR_SYSTEM) != 0) return -1;
    FILE* f = shared_open(path, "rb");
    if (f == nullptr) {
        log_file_error(path, errno);
        return -1;
    }
    uint8_t head[2];
    int16_t result = -1;
    if (fread(head, 1, 2, f) == 2) {
        unsigned count = head[0] | (head[1] << 8);
        PROTOCOL p;
        for (unsigned i = 0; i < count && fread(&p, sizeof p, 1, f) == 1; ++i) {
            force_terminators(&p);
            set_internal_type(&p);
            if (p.key == key && protocol_sacs_passes(p.sacs)) {
                *out = p;
                result = 0;
                break;
            }
        }
    }
    fclose(f);
    return result;
}

void print_protocol_type(uint8_t type)
{
    static const char* const WORDS[] = {"none", "Batch", "Recv name/not batch", "Bidirectional"};
    if (type < 4) {
        out_printf("%s", WORDS[type]);
        clear_eol();
    }
    out_printf("\n");
}
