/*
 * Finds a user by the shown number and works out the lowest number still free. The index copy
 * offers candidates that the records must confirm, and a pass over the whole user file takes over
 * when none is confirmed.
 */
#include <cstring>
#include <memory>
#include <new>

#include "platform/fileio/shared_open.h"
#include "store/paths/paths.h"
#include "store/users/user_index_cache.h"
#include "store/users/users.h"

namespace {

constexpr int MAX_HITS = 16;

bool record_has_number(RECFILE* uf, long index, uint16_t number, USERREC* rec)
{
    USERREC got;
    if (recfile_read(uf, index, &got) != REC_OK || got.user_number != number) return false;
    *rec = got;
    return true;
}

long find_in_index(RECFILE* uf, uint16_t number, USERREC* rec)
{
    char path[DOS_PATH_SIZE];
    if (user_index_path(path, sizeof path) != 0) return -1;
    FILE* idx = shared_open(path, "rb");
    if (!idx) return -1;
    long found = -1;
    if (refresh_index_cache(idx) >= 0) {
        uint32_t hits[MAX_HITS];
        // At most 16 hits come back; if none of them is confirmed, the caller's pass over the user
        // file still looks at the rest.
        int n = cached_number_hits(number, hits, MAX_HITS);
        for (int i = 0; i < n && found < 0; ++i)
            if (record_has_number(uf, hits[i], number, rec)) found = hits[i];
    }
    fclose(idx);
    return found;
}

long scan_user_file(RECFILE* uf, uint16_t number, USERREC* rec)
{
    long count = recfile_count(uf);
    for (long i = 0; i < count; ++i)
        if (record_has_number(uf, i, number, rec)) return i;
    return -1;
}

}  // namespace

long read_user_by_number(unsigned shown_number, USERREC* rec)
{
    // Shown 1 is stored as 0, and shown 65535 as 65534, the highest number that can be given out.
    if (shown_number == 0 || shown_number > USER_NUMBER_NONE) return -1;
    uint16_t number = static_cast<uint16_t>(shown_number - 1);
    RECFILE uf;
    if (open_user_file(&uf, "rb") != REC_OK) return -1;
    long index = find_in_index(&uf, number, rec);
    if (index < 0) index = scan_user_file(&uf, number, rec);
    close_user_file(&uf);
    return index;
}

uint16_t lowest_free_user_number(RECFILE* uf)
{
    // 8192 bytes hold 65536 bits, enough for every uint16_t value; number 13 is bit 5 of byte 1.
    uint8_t bitmap[8192] = {};  // one bit per user number
    long count = recfile_count(uf);
    for (long i = 0; i < count; ++i) {
        USERREC rec;
        if (recfile_read(uf, i, &rec) != REC_OK) break;
        bitmap[rec.user_number / 8] |= static_cast<uint8_t>(1u << (rec.user_number % 8));
    }
    for (uint32_t n = 0; n < USER_NUMBER_NONE; ++n)
        if (!(bitmap[n / 8] & (1u << (n % 8)))) return static_cast<uint16_t>(n);
    return USER_NUMBER_NONE;
}
