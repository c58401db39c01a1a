/*
 * Answers whether the caller sponsors a file area, finds the area a command's options name, and
 * appends a caller's extended description to the area's file. Area numbers are range-checked
 * before a record is loaded.
 */
#include "files/areas/area_records.h"

#include <cstdio>
#include <cstring>

#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "session/providers/caller_extras.h"
#include "session/sacs/sacs.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

bool valid_area(int16_t number) { return number >= 0 && number <= FILE_AREA_MAX; }

}  // namespace

int16_t is_file_area_sponsor(int16_t area)
{
    if (!valid_area(area)) return 0;
    FILEAREA a;
    load_file_area(&a, area);
    // Until the SACS evaluator is installed only an empty condition passes.
    return sacs_test(a.sponsor_sacs, 0) ? 1 : 0;
}

int16_t get_area_from_options(const char* options, FILEAREA* area, int16_t* number)
{
    int n = -1;
    if (options == nullptr || sscanf(options, "%d", &n) != 1) n = -1;
    if (n == -1) n = run_state().session.file_area;
    // Checked while still an int, since narrowing first would turn 65536 into area 0.
    if (n < 0 || n > FILE_AREA_MAX) return 0;
    if (load_file_area(area, static_cast<int16_t>(n)) != 0) return 0;
    *number = static_cast<int16_t>(n);
    return 1;
}

int32_t append_ext_desc_block(int16_t area)
{
    char path[AREA_PATH_MAX];
    make_file_area_path(path, area, FAPATH_INF);
    FILE* inf = shared_open(path, "r-b");
    if (inf == nullptr) {
        log_file_error(path, 2);
        char msgtmp[DOS_PATH_SIZE];
        if (make_path(msgtmp, "msgtmp", DIR_TEMP) == 0) host_unlink(msgtmp);
        return -1;
    }
    // Taken before appending, so it is the offset of the new block's first byte. A file shorter
    // than one area record gets no block.
    long at = fseek(inf, 0, SEEK_END) == 0 ? ftell(inf) : -1;
    bool ok = at >= static_cast<long>(FILEAREA_SIZE) && caller_extras().append_msgtmp(inf, MSGTMP_DELETE_NUL) >= 0;
    // A failed close counts as a failed append, as buffered bytes may be lost.
    if (fclose(inf) != 0) ok = false;
    return ok ? static_cast<int32_t>(at) : -1;
}
