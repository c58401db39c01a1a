// Finding archiver definitions in archive.dat (system directory): a u16
// count, then ARCHIVEREC records of 512 bytes. The count is trusted only as
// far as the file really holds records.
#include "files/archive/archives.h"

#include <cstdio>
#include <cstring>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "session/prompts/prompt_output.h"
#include "store/fileareas/file_areas.h"
#include "store/paths/paths.h"

// Records come from the file as raw bytes, so a text field may fill its whole array without a
// terminator. This has to run before a field is used as a string; walk_records does it ahead of
// each visit.
void prepare_archiver_record(ARCHIVEREC* r)
{
    force_text_terminator(r->name);
    force_text_terminator(r->extension);
    force_text_terminator(r->unpack_cmd);
    force_text_terminator(r->pack_cmd);
    force_text_terminator(r->view_cmd);
    force_text_terminator(r->comment_cmd);
    force_text_terminator(r->test_cmd);
    force_text_terminator(r->sfx_signature);
    force_text_terminator(r->comment);
    force_text_terminator(r->include_file);
}

namespace {

// An unknown kind gives nullptr, which both callers treat like an empty field: the record does not
// offer that kind.
const char* field_of_kind(const ARCHIVEREC& r, int16_t kind)
{
    switch (kind) {
    case ARCCMD_VIEW: return r.view_cmd;
    case ARCCMD_UNPACK: return r.unpack_cmd;
    case ARCCMD_PACK: return r.pack_cmd;
    case ARCCMD_TEST: return r.test_cmd;
    case ARCCMD_COMMENT: return r.comment;
    default: return nullptr;
    }
}

bool same_extension(const char* a, const char* b)
{
    // Only a to z are folded, whatever the locale. The terminators are compared too, so "zip"
    // equals "ZIP" but "ZI" differs from it at the third character. Both strings must be
    // terminated.
    for (;; ++a, ++b) {
        char ca = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        char cb = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
}

FILE* open_archive_dat()
{
    char path[DOS_PATH_SIZE];
    if (make_path(path, "archive.dat", DIR_SYSTEM) != 0) return nullptr;
    return shared_open(path, "rb");
}

// Calls visit for each record in file order until it returns true.
// -1 when the file cannot be opened, 1 when visit stopped, else 0.
template <typename F>
int16_t walk_records(F visit)
{
    FILE* f = open_archive_dat();
    if (f == nullptr) return -1;
    uint8_t head[2];
    int16_t result = 0;
    if (fread(head, 1, 2, f) == 2) {
        // The count is stored low byte first: bytes 02 01 give 2 + 256 = 258.
        unsigned count = head[0] | (head[1] << 8);
        ARCHIVEREC r;
        // A short read ends the walk, so a count that is too large or a cut-off last record does
        // no harm. The one buffer is reused for each record; a visitor that wants to keep it must
        // copy it.
        for (unsigned i = 0; i < count && fread(&r, sizeof r, 1, f) == 1; ++i) {
            prepare_archiver_record(&r);
            if (visit(r)) {
                result = 1;
                break;
            }
        }
    }
    fclose(f);
    return result;
}

int16_t search_by_ext(const char* file_name, ARCHIVEREC* out, int16_t kind, bool report)
{
    if (file_name == nullptr) return -1;
    // Searching the base name keeps dots in directory names out of it, and the last dot counts:
    // "A.TAR.GZ" looks for "GZ".
    const char* dot = strrchr(get_base_name(file_name), '.');
    if (dot == nullptr) return -1;
    const char* ext = dot + 1;
    int16_t r = walk_records([&](const ARCHIVEREC& rec) {
        const char* field = field_of_kind(rec, kind);
        // A record with the right extension but an empty field for this kind is passed over, so a
        // later record for the same extension can still match.
        if (field == nullptr || field[0] == '\0' || !same_extension(rec.extension, ext)) return false;
        *out = rec;
        return true;
    });
    // Only a file that cannot be opened is reported; a search without a match stays silent.
    if (r < 0 && report) print_prompt(PROMPT_READ_ERROR);
    return r == 1 ? 0 : -1;
}

}  // namespace

bool archiver_has_kind(const ARCHIVEREC& record, int16_t kind)
{
    const char* field = field_of_kind(record, kind);
    // The bound keeps the check inside the field even when the record has not been through
    // prepare_archiver_record.
    return field != nullptr && strnlen(field, 51) > 0;
}

int16_t find_archiver_by_ext(const char* file_name, ARCHIVEREC* out, int16_t kind)
{
    return search_by_ext(file_name, out, kind, true);
}

// Returns 1 when found and 0 when not, unlike find_archiver_by_ext with its 0 and -1.
int16_t find_pack_archiver(const char* extension, ARCHIVEREC* out)
{
    char name[8];
    // search_by_ext expects a file name, so a bare extension gets a dot in front. At most three
    // characters are taken: "ZIPX" becomes ".ZIP".
    snprintf(name, sizeof name, ".%.3s", extension != nullptr ? extension : "");
    if (search_by_ext(name, out, ARCCMD_PACK, false) == 0) return 1;
    // Without a match by extension, the first preferred record in file order is taken.
    int16_t r = walk_records([&](const ARCHIVEREC& rec) {
        if ((rec.flags & ARCHIVER_PREFERRED) == 0) return false;
        *out = rec;
        return true;
    });
    return r == 1 ? 1 : 0;
}

int16_t get_pack_extension(const char* extension, char* out)
{
    ARCHIVEREC r;
    // On 0, out is left as it was.
    if (!find_pack_archiver(extension, &r)) return 0;
    get_text_field(out, 4, r.extension);
    return 1;
}
