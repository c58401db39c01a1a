// A damaged upload.ctl: the place an upload that failed its test is kept,
// read for an area at a drive's root and for one in a directory.
#include <cstring>

#include "files/uploads/uploads.h"
#include "fuzz/fuzz_board.h"
#include "layouts/text_field.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FUZZBOARD board;
    if (!board.put("upload.ctl", data, size)) return 0;
    FILEAREA area;
    memset(&area, 0, sizeof area);
    for (const char* dir : {"C:\\", "C:\\FILES\\AREA\\"}) {
        set_text_field(area.upload_path, dir);
        char out[82];
        memset(out, 'x', sizeof out);
        if (failed_upload_dir(&area, out) == 1 && memchr(out, '\0', sizeof out) == nullptr) __builtin_trap();
    }
    return 0;
}
