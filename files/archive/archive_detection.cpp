// Which archiver a file belongs to: a ".exe" is searched for the
// self-extractor signatures of archive.dat, everything else (and a ".exe"
// that matches none) goes by its extension.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "files/archive/archive_runs.h"
#include "files/archive/archives.h"
#include "platform/fileio/shared_open.h"
#include "store/paths/paths.h"

// Turns the written signature into raw bytes: "##" is one "#", and "M#90##35#" becomes the three
// bytes 77, 90 and 35. The result may contain zero bytes and has no terminator, so callers must
// use the returned length.
int16_t parse_sfx_signature(const char* text, uint8_t* out)
{
    int16_t n = 0;
    for (const char* p = text; *p != '\0' && n < SFX_SIGNATURE_MAX;) {
        if (p[0] == '#' && p[1] == '#') {
            out[n++] = '#';
            p += 2;
            continue;
        }
        if (p[0] == '#' && p[1] >= '0' && p[1] <= '9') {
            const char* q = p + 1;
            // The value is reduced modulo 256 at each digit, so a long number cannot overflow;
            // "#300#" gives 44.
            unsigned value = 0;
            while (*q >= '0' && *q <= '9') value = (value * 10 + static_cast<unsigned>(*q++ - '0')) % 256;
            if (*q == '#') {
                out[n++] = static_cast<uint8_t>(value);
                p = q + 1;
                continue;
            }
            // A "#" and digits without the closing "#" are taken as written.
        }
        out[n++] = static_cast<uint8_t>(*p++);
    }
    return n;
}

// Gives 1 for a match, 0 for none, -1 when a file cannot be opened and -2 when the name does not
// end in ".exe". A null name counts as empty and gives -2.
int16_t find_archiver_by_signature(const char* name, ARCHIVEREC* out, int16_t kind)
{
    size_t len = name != nullptr ? strlen(name) : 0;
    if (len < 4 || strcasecmp(name + len - 4, ".exe") != 0) return -2;
    char dat[DOS_PATH_SIZE];
    if (make_path(dat, "archive.dat", DIR_SYSTEM) != 0) return -1;
    FILE* records = shared_open(dat, "rb");
    if (records == nullptr) return -1;
    FILE* f = shared_open(name, "rb");
    if (f == nullptr) {
        fclose(records);
        return -1;
    }
    long file_size = -1;
    if (fseek(f, 0, SEEK_END) == 0) file_size = ftell(f);
    uint8_t head[6] = {};
    long image_end = -1;
    if (fseek(f, 0, SEEK_SET) == 0 && fread(head, 1, 6, f) == 6) {
        long last = head[2] | (head[3] << 8);
        long pages = head[4] | (head[5] << 8);
        // The DOS header holds the bytes used in the last page and the number of 512-byte pages.
        // With last 100 and pages 3 the image ends at 2 * 512 + 100 = 1124; with last 0 the final
        // page is full and it ends at 1536.
        long end = last != 0 ? (pages - 1) * 512 + last : pages * 512;
        // Set only when data follows the program image. Otherwise signatures measured from the
        // image end are skipped.
        if (end >= 0 && file_size > end) image_end = end;
    }
    int16_t result = 0;
    uint8_t count_bytes[2];
    if (fseek(records, 0, SEEK_SET) == 0 && fread(count_bytes, 1, 2, records) == 2) {
        unsigned count = count_bytes[0] | (count_bytes[1] << 8);
        ARCHIVEREC r;
        for (unsigned i = 0; i < count && fread(&r, sizeof r, 1, records) == 1; ++i) {
            r.sfx_signature[sizeof r.sfx_signature - 1] = '\0';
            if (r.sfx_signature[0] == '\0') continue;
            bool from_end = (r.flags & ARCHIVER_OFFSET_FROM_END) != 0;
            if (from_end && image_end < 0) continue;
            if (!archiver_has_kind(r, kind)) continue;
            uint8_t want[SFX_SIGNATURE_MAX];
            int16_t n = parse_sfx_signature(r.sfx_signature, want);
            // With an image end of 1124 and an offset of 4, the signature is looked for at 1128.
            long at = static_cast<long>(r.sfx_offset) + (from_end ? image_end : 0);
            // Keeps the whole signature inside the file and drops records whose signature is empty
            // or whose offset is negative.
            if (n == 0 || at < 0 || file_size < 0 || at > file_size - n) continue;
            uint8_t got[SFX_SIGNATURE_MAX];
            if (fseek(f, at, SEEK_SET) != 0 || fread(got, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n))
                continue;
            if (memcmp(got, want, static_cast<size_t>(n)) != 0) continue;
            prepare_archiver_record(&r);
            *out = r;
            // The first matching record wins, so the order of archive.dat decides between
            // overlapping signatures.
            result = 1;
            break;
        }
    }
    fclose(f);
    fclose(records);
    return result;
}

// A signature outranks the extension. Everything but 1 falls through, so an unreadable or
// unrecognised ".exe" is still looked up by its extension.
int16_t find_archiver(const char* path, ARCHIVEREC* out, int16_t kind)
{
    if (find_archiver_by_signature(path, out, kind) == 1) return 0;
    return find_archiver_by_ext(path, out, kind);
}
