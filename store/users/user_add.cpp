#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/fault_point.h"
#include "store/msgbase/lastread.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"
#include "store/users/user_index_cache.h"
#include "store/users/users.h"

namespace {

// Opens a file for update, creating it (owner-only) when missing. The file
// is made first, so two nodes adding the first user at once both find it.
int open_for_update(RECFILE* rf, const char* path, size_t size)
{
    if (create_secret_file(path) != 0) return REC_OPEN_FAILED;
    return recfile_open(rf, path, "r+b", size, 1);
}

// The numbers in use, from the index when it matches the user file entry
// for entry (it is only ever written under the user file's exclusive open),
// else from the user file itself.
uint16_t lowest_free_from_index(RECFILE* idx, long records, RECFILE* uf)
{
    if (recfile_count(idx) != records || fseek(idx->stream, 0, SEEK_SET) != 0) return lowest_free_user_number(uf);
    std::vector<uint8_t> bitmap(8192, 0);
    std::vector<USERIDX> chunk(6550);
    long done = 0;
    while (done < records) {
        size_t want =
            static_cast<size_t>(records - done) < chunk.size() ? static_cast<size_t>(records - done) : chunk.size();
        if (fread(chunk.data(), USERIDX_SIZE, want, idx->stream) != want) return lowest_free_user_number(uf);
        for (size_t i = 0; i < want; ++i)
            bitmap[chunk[i].user_number / 8] |= static_cast<uint8_t>(1u << (chunk[i].user_number % 8));
        done += static_cast<long>(want);
    }
    for (uint32_t n = 0; n < USER_NUMBER_NONE; ++n)
        if (!(bitmap[n / 8] & (1u << (n % 8)))) return static_cast<uint16_t>(n);
    return USER_NUMBER_NONE;
}

USERIDX index_entry(const USERREC& rec)
{
    char alias[USER_NAME_SIZE], name[USER_NAME_SIZE];
    get_text_field(alias, sizeof alias, rec.alias);
    get_text_field(name, sizeof name, rec.real_name);
    return USERIDX{user_name_key(alias), user_name_key(name), rec.user_number};
}

// Writes the new entry at position index of the index; an index that does
// not have exactly index entries is rebuilt from the user file first.
int write_index_entry(RECFILE* idx, RECFILE* uf, long index, const USERREC& rec)
{
    if (recfile_count(idx) != index) {
        if (recfile_truncate(idx, 0) != REC_OK) return REC_IO_ERROR;
        for (long i = 0; i < index; ++i) {
            USERREC r;
            if (recfile_read(uf, i, &r) != REC_OK) return REC_IO_ERROR;
            USERIDX e = index_entry(r);
            if (recfile_write(idx, i, &e) != REC_OK) return REC_IO_ERROR;
        }
    }
    USERIDX e = index_entry(rec);
    return recfile_write(idx, index, &e);
}

// 1 when the alias or real name of rec already names another user. Asked
// while the user file is held, so two nodes cannot both add one name.
bool name_taken(const USERREC& rec, RECFILE* uf)
{
    char alias[USER_NAME_SIZE], name[USER_NAME_SIZE];
    get_text_field(alias, sizeof alias, rec.alias);
    get_text_field(name, sizeof name, rec.real_name);
    return (alias[0] && search_user_index_once(alias, uf, USERKEY_BOTH) >= 0) ||
           (name[0] && search_user_index_once(name, uf, USERKEY_BOTH) >= 0);
}

}  // namespace

long add_user(USERREC* rec)
{
    char upath[DOS_PATH_SIZE], ipath[DOS_PATH_SIZE];
    if (make_path(upath, "USERREC", DIR_SYSTEM) != 0 || user_index_path(ipath, sizeof ipath) != 0) return -1;
    RECFILE uf, idx;
    // Through open_user_file, which never pairs a packed user file with the
    // index of the old one.
    if (create_secret_file(upath) != 0 || open_user_file(&uf, "r+b") != REC_OK) return -1;
    if (name_taken(*rec, &uf)) {
        close_user_file(&uf);
        return ADD_USER_NAME_TAKEN;
    }
    // The index is opened while the user file is held, so the number, the
    // record and its entry are one step no other node can come between.
    if (open_for_update(&idx, ipath, USERIDX_SIZE) != REC_OK) {
        close_user_file(&uf);
        return -1;
    }
    long index = recfile_count(&uf);
    bool cache_current = index >= 0 && recfile_count(&idx) == index && index_cache_current(idx.stream) != 0;
    int cached = cache_current ? cached_lowest_free_number() : -1;
    uint16_t number = index < 0     ? USER_NUMBER_NONE
                      : cached >= 0 ? static_cast<uint16_t>(cached)
                                    : lowest_free_from_index(&idx, index, &uf);
    if (number == USER_NUMBER_NONE) {
        recfile_close(&idx);
        close_user_file(&uf);
        return index >= 0 ? ADD_USER_FULL : -1;
    }
    rec->user_number = number;
    int r = recfile_write(&uf, index, rec);
    fault_point("add_user: record written, index entry not yet");
    if (r == REC_OK) r = write_index_entry(&idx, &uf, index, *rec);
    if (r == REC_OK)
        note_index_entry_added(idx.stream, cache_current, static_cast<uint32_t>(index), index_entry(*rec));
    else
        forget_user_index();
    if (r != REC_OK) recfile_truncate(&uf, index);  // no record without its entry
    int closed = recfile_close(&idx);
    if (recfile_close(&uf) != REC_OK || closed != REC_OK || r != REC_OK) return -1;
    clear_user_lastreads(1, number);
    return index;
}
