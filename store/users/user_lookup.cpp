/*
 * Finds a user record by name in stages: the sorted copy of the index, a plain pass over the index
 * file, and last the user records that lie past the index's end. Keys only pick out candidates;
 * the name in the record itself, read through the open user file, decides each hit. The search
 * gives a record index, and the functions built on it fetch the record, leave out guests or
 * rewrite the caller's name as it is stored.
 */
#include <cstring>
#include <memory>
#include <new>

#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "store/paths/paths.h"
#include "store/users/user_index_cache.h"
#include "store/users/users.h"

namespace {

constexpr size_t CHUNK_ENTRIES = 6550;
constexpr size_t CHUNK_STEP = 10;
constexpr int MAX_HITS = 64;

FILE* open_index(const char* mode)
{
    char path[DOS_PATH_SIZE];
    if (user_index_path(path, sizeof path) != 0) return nullptr;
    return shared_open(path, mode);
}

// A partial entry at the end is not counted, as the division rounds down.
long index_entries(FILE* idx)
{
    if (fseek(idx, 0, SEEK_END) != 0) return -1;
    long len = ftell(idx);
    return len < 0 ? -1 : len / static_cast<long>(USERIDX_SIZE);
}

// 1 when entry i (keys alias_crc, name_crc) gives the result for name.
long test_entry(const char* name, uint32_t key, long i, const USERIDX& e, RECFILE* uf, int keys)
{
    if ((keys & USERKEY_ALIAS) && e.alias_crc == key && check_user_record(name, i, uf, USERKEY_ALIAS)) return i;
    if ((keys & USERKEY_REAL_NAME) && e.name_crc == key && check_user_record(name, i, uf, USERKEY_REAL_NAME)) return i;
    return -1;
}

// The plain pass over the index, one chunk at a time.
long scan_index(FILE* idx, const char* name, uint32_t key, RECFILE* uf, int keys)
{
    long count = index_entries(idx);
    if (count <= 0) return -1;
    size_t chunk = static_cast<size_t>(count) < CHUNK_ENTRIES ? static_cast<size_t>(count) : CHUNK_ENTRIES;
    std::unique_ptr<USERIDX[]> buf;
    // Each failed allocation asks for 10 entries fewer; at 10 or fewer the size drops to 0, which
    // ends the loop with no buffer.
    while (chunk > 0 && !(buf.reset(new (std::nothrow) USERIDX[chunk]), buf))
        chunk = chunk > CHUNK_STEP ? chunk - CHUNK_STEP : 0;
    if (!buf || fseek(idx, 0, SEEK_SET) != 0) return -1;
    long done = 0;
    while (done < count) {
        size_t want = static_cast<size_t>(count - done) < chunk ? static_cast<size_t>(count - done) : chunk;
        size_t got = fread(buf.get(), USERIDX_SIZE, want, idx);
        for (size_t j = 0; j < got; ++j) {
            long r = test_entry(name, key, done + static_cast<long>(j), buf[j], uf, keys);
            if (r >= 0) return r;
        }
        if (got != want) return -1;
        done += static_cast<long>(got);
    }
    return -1;
}

long search_cached(const char* name, uint32_t key, RECFILE* uf, int keys)
{
    IDXHIT hits[MAX_HITS];
    int n = cached_key_hits(key, hits, MAX_HITS);
    // A full array may have been cut off at 64 hits, so -2 tells search to read the file instead
    // of reporting a miss.
    if (n == MAX_HITS) return -2;  // too many collisions to trust the copy's order: plain pass
    for (int i = 0; i < n; ++i)
        if ((keys & hits[i].keybit) && check_user_record(name, hits[i].index, uf, hits[i].keybit)) return hits[i].index;
    return -1;
}

void copy_stored_name(char* name, const USERREC& rec, int which)
{
    get_text_field(name, USER_NAME_SIZE, which == USERKEY_ALIAS ? rec.alias : rec.real_name);
}

}  // namespace

// Any key other than USERKEY_ALIAS compares the real name, so a lookup by both keys has to call
// this twice.
int check_user_record(const char* name, long index, RECFILE* uf, int key)
{
    USERREC rec;
    if (recfile_read(uf, index, &rec) != REC_OK || (rec.flags & USERF_DELETED)) return 0;
    char stored[USER_NAME_SIZE];
    get_text_field(stored, sizeof stored, key == USERKEY_ALIAS ? rec.alias : rec.real_name);
    return same_user_name(stored, name);
}

namespace {

// The records past the end of the index, compared by name one by one. A
// node stopped between writing a new record and its entry leaves such a
// record (an index never gets ahead of the user file); without this pass
// no lookup, and above all not the name check of add_user, would see it.
long scan_unindexed(const char* name, long indexed, RECFILE* uf, int keys)
{
    long count = recfile_count(uf);
    for (long i = indexed; i < count; ++i) {
        if ((keys & USERKEY_ALIAS) && check_user_record(name, i, uf, USERKEY_ALIAS)) return i;
        if ((keys & USERKEY_REAL_NAME) && check_user_record(name, i, uf, USERKEY_REAL_NAME)) return i;
    }
    return -1;
}

long search(const char* name, RECFILE* uf, int key, bool build)
{
    if (!name || !name[0]) return -1;
    FILE* idx = open_index("rb");
    if (!idx) return -1;
    uint32_t k = user_name_key(name);
    // 1 means the copy was read from the file just now, so its miss needs no second pass; 0 means
    // an older copy, whose miss scan_index confirms; -1 goes straight to the file.
    int fresh = build ? refresh_index_cache(idx) : (index_cache_current(idx) ? 0 : -1);
    long result = fresh >= 0 ? search_cached(name, k, uf, key) : -2;
    if (result == -2 || (result < 0 && fresh == 0)) result = scan_index(idx, name, k, uf, key);
    // Counted while the stream is still open. With 100 entries and 101 records, scan_unindexed
    // then looks at record 100 alone; a failed count (-1) skips that pass.
    long indexed = result < 0 ? index_entries(idx) : 0;
    fclose(idx);
    if (result < 0 && indexed >= 0) result = scan_unindexed(name, indexed, uf, key);
    return result;
}

}  // namespace

long search_user_index(const char* name, RECFILE* uf, int key) { return search(name, uf, key, true); }

long search_user_index_once(const char* name, RECFILE* uf, int key) { return search(name, uf, key, false); }

long read_user_by_name(RECFILE* uf, const char* name, USERREC* rec, int key)
{
    long index = search_user_index(name, uf, key);
    if (index < 0) return -1;
    USERREC got;
    if (recfile_read(uf, index, &got) != REC_OK || (got.flags & USERF_DELETED)) return -1;
    // The record on disk is tested for deletion first; the edited copy replaces it after that, so
    // the copy's own flags are not tested here.
    if (const USERREC* edited = user_file_link().edited_record(index)) got = *edited;
    *rec = got;
    return index;
}

long find_user_by_name(const char* name, USERREC* rec, int key)
{
    RECFILE uf;
    // The user file is opened before the search opens the index, which keeps the lock order set
    // out in users.h.
    if (open_user_file(&uf, "rb") != REC_OK) return -1;
    long index = read_user_by_name(&uf, name, rec, key);
    close_user_file(&uf);
    return index;
}

namespace {

// The record of a user other than a deleted one or the guest found under
// name by key; false when there is none.
bool find_live_user(const char* name, USERREC* rec, int key)
{
    return find_user_by_name(name, rec, key) >= 0 && !(rec->flags & (USERF_DELETED | USERF_GUEST));
}

bool name_is_alias(const USERREC& rec, const char* name)
{
    char alias[USER_NAME_SIZE];
    get_text_field(alias, sizeof alias, rec.alias);
    return same_user_name(alias, name);
}

}  // namespace

int match_user_name(char* name, int key)
{
    USERREC rec;
    if (!find_live_user(name, &rec, key)) return 0;
    if (key == USERKEY_ALIAS || (key == USERKEY_BOTH && name_is_alias(rec, name)))
        copy_stored_name(name, rec, USERKEY_ALIAS);
    else
        copy_stored_name(name, rec, USERKEY_REAL_NAME);
    return 1;
}

int resolve_user_name(char* name, int form)
{
    USERREC rec;
    if (!find_live_user(name, &rec, USERKEY_BOTH)) return 0;
    // Form 1 gives the alias and form 2 the real name, whichever of them was passed in; any other
    // form keeps the kind that matched.
    if (form == 1 || (form != 2 && name_is_alias(rec, name)))
        copy_stored_name(name, rec, USERKEY_ALIAS);
    else
        copy_stored_name(name, rec, USERKEY_REAL_NAME);
    return 1;
}

// Counts index entries without reading the records, so a deleted user's entry counts too; 0 also
// stands for an index that cannot be opened.
long count_users()
{
    FILE* idx = open_index("rb");
    if (!idx) return 0;
    long n = index_entries(idx);
    fclose(idx);
    return n < 0 ? 0 : n;
}

const USERFILELINK USERFILELINK_ALONE = {.edited_record = [](long) -> const USERREC* { return nullptr; }};

namespace {

// Holds a copy of the table, so the one passed to install_user_file_link need not outlive the
// call.
USERFILELINK installed_link = USERFILELINK_ALONE;

}  // namespace

const USERFILELINK& user_file_link() { return installed_link; }

void install_user_file_link(const USERFILELINK& table) { installed_link = table; }
