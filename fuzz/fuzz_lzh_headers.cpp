// A damaged LZH archive: the header check walks it to its end or to the
// first header that does not fit, and the member scan reads it as the
// upload test and the unpacking do.
#include <cstdint>
#include <cstdio>

#include "store/arcread/arc_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (f == nullptr) return 0;
    ARCREADER r;
    if (open_arc_reader(&r, f)) {
        ARCENTRY e;
        for (int i = 0; i < 100000 && read_lzh_entry(&r, &e) >= 0; ++i) {}
    }
    ARCSCAN scan;
    scan_archive_members(f, 1000, &scan);
    fclose(f);
    return 0;
}
