// Reading prtcls.dat: a u16 count, then PROTOCOL records of 758 bytes.
// The count is trusted only as far as the file really holds records, and
// every text field is cut at its last byte so an unterminated one stays
// inside its record.
#include "files/protocols/protocols.h"

#include "files/protocols/protocol_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/terminal/terminal.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"

namespace {

// A text field added to PROTOCOL needs a line here, or an unterminated one would be read on into
// the fields after it.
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

FILE* open_protocol_file(const char* mode)
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "prtcls.dat", DIR_SYSTEM) != 0) return nullptr;
    FILE* f = shared_open(path, mode);
    if (f == nullptr) log_file_error(path, errno);
    return f;
}

int32_t read_protocol_count(FILE* f)
{
    uint8_t head[2];
    // Seeks to the start itself, so it can be called wherever the stream stands.
    if (fseek(f, 0, SEEK_SET) != 0 || fread(head, 1, 2, f) != 2) return -1;
    // The low byte comes first whatever the host's byte order: bytes 2 and 1 give 258.
    return head[0] | (head[1] << 8);
}

int16_t read_protocol_record(FILE* f, int32_t index, PROTOCOL* out)
{
    // Records follow the two-byte count, so index 3 starts at 2 + 3 * 758 = 2276. On a short read
    // *out may be partly overwritten, and callers must use it only after a 0.
    if (fseek(f, 2 + static_cast<long>(sizeof(PROTOCOL)) * index, SEEK_SET) != 0 || fread(out, sizeof *out, 1, f) != 1)
        return -1;
    prepare_protocol_record(out);
    return 0;
}

void prepare_protocol_record(PROTOCOL* p)
{
    force_terminators(p);
    set_internal_type(p);
}

int16_t find_protocol_by_key(char key, PROTOCOL* out)
{
    FILE* f = open_protocol_file("rb");
    if (f == nullptr) return -1;
    int32_t count = read_protocol_count(f);
    int16_t result = -1;
    PROTOCOL p;
    for (int32_t i = 0; i < count && read_protocol_record(f, i, &p) == 0; ++i) {
        // Key 0 means no protocol and matches nothing, not even a record without a key. A record
        // whose SACS fails is passed over and the search goes on, so records sharing a key can
        // serve different callers. *out is written only on a match.
        if (key != 0 && p.key == key && protocol_sacs_passes(p.sacs)) {
            *out = p;
            result = 0;
            break;
        }
    }
    fclose(f);
    return result;
}

void print_protocol_type(uint8_t type)
{
    static const char* const WORDS[] = {"none", "Batch", "Recv name/not batch", "Bidirectional"};
    // A type outside the table prints just the line end, which keeps the index within WORDS.
    if (type < 4) {
        out_printf("%s", WORDS[type]);
        clear_eol();
    }
    out_printf("\n");
}
