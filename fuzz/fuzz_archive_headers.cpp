// A damaged archive: every built-in reader walks it to its end, and the
// member scan reads it as the unpacking does.
#include <cstdint>
#include <cstdio>

#include "store/arcread/arc_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (f == nullptr) return 0;
    int16_t (*readers[])(ARCREADER*, ARCENTRY*) = {read_zip_entry, read_arc_entry, read_arj_entry};
    for (auto read : readers) {
        ARCREADER r;
        if (!open_arc_reader(&r, f)) break;
        ARCENTRY e;
        for (int i = 0; i < 100000 && read(&r, &e) >= 0; ++i) {}
    }
    ARCREADER r;
    if (open_arc_reader(&r, f)) zip_directory_fits(&r);
    ARCSCAN scan;
    scan_archive_members(f, 1000, &scan);
    fclose(f);
    return 0;
}
