/*
 * Holds the user index in memory as two sorted lists, one by name key and one by user number, so
 * lookups are binary searches. A stamp of the file's identity, size and times is kept beside them
 * and compared with the open stream to tell whether the lists still match. The lookups test only
 * the valid flag, not the file, so refresh_index_cache has to run before them. An append can be
 * added in place; when that cannot be done reliably, the cache is dropped and the next refresh
 * reads the file again.
 */
#include "store/users/user_index_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <new>
#include <vector>

#include "platform/host/host_stream.h"
#include "store/users/users.h"

namespace {

// The designed chunk: 6550 entries, 65,500 bytes.
constexpr size_t CHUNK_ENTRIES = 6550;

// index is the entry's position in the index file, which add_user keeps equal to the record's
// position in the user file.
struct NUMBERHIT {
    uint16_t user_number;
    uint32_t index;
};

// The lists count only while valid is set; a failed reload may leave them partly filled.
struct IDXCACHE {
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    std::vector<IDXHIT> keys;        // sorted by key, then index, alias first
    std::vector<NUMBERHIT> numbers;  // sorted by number, then index
};

IDXCACHE cache;

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Device and inode catch a file replaced by rename. The change time also catches a rewrite whose
// modification time was set back.
bool is_current(const struct stat& st)
{
    return cache.valid && cache.dev == st.st_dev && cache.ino == st.st_ino && cache.size == st.st_size &&
           same_time(cache.mtime, st.st_mtim) && same_time(cache.ctime, st.st_ctim);
}

bool key_less(const IDXHIT& a, const IDXHIT& b)
{
    if (a.key != b.key) return a.key < b.key;
    if (a.index != b.index) return a.index < b.index;
    return a.keybit < b.keybit;
}

bool number_less(const NUMBERHIT& a, const NUMBERHIT& b)
{
    if (a.user_number != b.user_number) return a.user_number < b.user_number;
    return a.index < b.index;
}

// first is the file position of e[0], so entries read in chunks still get their absolute index.
// Each entry gives two keys and one number, and the lists stay unsorted until sort_entries runs.
void add_entries(const USERIDX* e, size_t count, size_t first)
{
    for (size_t i = 0; i < count; ++i) {
        uint32_t index = static_cast<uint32_t>(first + i);
        cache.keys.push_back({e[i].alias_crc, index, USERKEY_ALIAS});
        cache.keys.push_back({e[i].name_crc, index, USERKEY_REAL_NAME});
        cache.numbers.push_back({e[i].user_number, index});
    }
}

bool read_entries(FILE* idx, size_t count)
{
    std::vector<USERIDX> chunk;
    chunk.resize(std::min(count, CHUNK_ENTRIES));
    if (fseek(idx, 0, SEEK_SET) != 0) return false;
    size_t done = 0;
    while (done < count) {
        size_t want = std::min(chunk.size(), count - done);
        if (fread(chunk.data(), USERIDX_SIZE, want, idx) != want) return false;
        add_entries(chunk.data(), want, done);
        done += want;
    }
    return true;
}

void keep_stamp(const struct stat& st)
{
    cache.dev = st.st_dev;
    cache.ino = st.st_ino;
    cache.size = st.st_size;
    cache.mtime = st.st_mtim;
    cache.ctime = st.st_ctim;
}

void sort_entries()
{
    std::sort(cache.keys.begin(), cache.keys.end(), key_less);
    std::sort(cache.numbers.begin(), cache.numbers.end(), number_less);
}

int reload(FILE* idx, const struct stat& st)
{
    cache.valid = false;
    cache.keys.clear();
    cache.numbers.clear();
    // The division drops an incomplete entry at the end. An empty file gives count 0 and a valid,
    // empty cache.
    size_t count = static_cast<size_t>(st.st_size) / USERIDX_SIZE;
    try {
        cache.keys.reserve(count * 2);
        cache.numbers.reserve(count);
        if (!read_entries(idx, count)) return -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
    sort_entries();
    // This stamp was taken before the reading, so a change to the file in the meantime makes the
    // next comparison fail and forces another reload.
    keep_stamp(st);
    cache.valid = true;
    return 1;
}

bool stream_stat(FILE* idx, struct stat* st)
{
    int fd = host_stream_fd(idx);
    return fd >= 0 && fstat(fd, st) == 0;
}

}  // namespace

// Returns 0 when the cache already matched, 1 after a reload, and -1 when the file could not be
// examined or read, which leaves the cache invalid.
int refresh_index_cache(FILE* idx)
{
    struct stat st {};
    if (!stream_stat(idx, &st)) {
        cache.valid = false;
        return -1;
    }
    if (is_current(st)) return 0;
    return reload(idx, st);
}

void seed_index_cache(FILE* idx, const USERIDX* entries, size_t count)
{
    forget_user_index();
    struct stat st {};
    // The entries are accepted only if the file holds exactly that many; otherwise the cache stays
    // empty.
    if (!stream_stat(idx, &st) || static_cast<size_t>(st.st_size) != count * USERIDX_SIZE) return;
    try {
        cache.keys.reserve(count * 2);
        cache.numbers.reserve(count);
        add_entries(entries, count, 0);
    } catch (const std::bad_alloc&) {
        forget_user_index();
        return;
    }
    sort_entries();
    keep_stamp(st);
    cache.valid = true;
}

// was_current has to be determined before the entry is written, because the write itself changes
// the stamp. The size test allows exactly one entry more: with 10-byte entries, index 3 requires a
// file of 40 bytes. An entry still in the stream's buffer fails it too.
void note_index_entry_added(FILE* idx, bool was_current, uint32_t index, const USERIDX& entry)
{
    struct stat st {};
    if (!was_current || !cache.valid || !stream_stat(idx, &st) ||
        static_cast<size_t>(st.st_size) != (static_cast<size_t>(index) + 1) * USERIDX_SIZE) {
        forget_user_index();
        return;
    }
    try {
        for (uint8_t keybit : {USERKEY_ALIAS, USERKEY_REAL_NAME}) {
            IDXHIT hit{keybit == USERKEY_ALIAS ? entry.alias_crc : entry.name_crc, index, keybit};
            cache.keys.insert(std::upper_bound(cache.keys.begin(), cache.keys.end(), hit, key_less), hit);
        }
        NUMBERHIT number{entry.user_number, index};
        cache.numbers.insert(std::upper_bound(cache.numbers.begin(), cache.numbers.end(), number, number_less), number);
    } catch (const std::bad_alloc&) {
        // The failure may fall between the inserts, leaving a key without its number, so
        // everything is dropped.
        forget_user_index();
        return;
    }
    keep_stamp(st);
}

int cached_lowest_free_number()
{
    if (!cache.valid) return -1;
    uint32_t next = 0;
    for (const NUMBERHIT& n : cache.numbers) {
        // The list is sorted, so the first number above next proves a gap: 0, 1, 1, 3 gives 2, and
        // the duplicate 1 changes nothing.
        if (n.user_number > next) break;
        if (n.user_number == next) ++next;
    }
    // With no gap left the result is USER_NUMBER_NONE, which add_user reports as ADD_USER_FULL.
    return static_cast<int>(std::min<uint32_t>(next, USER_NUMBER_NONE));
}

int index_cache_current(FILE* idx)
{
    struct stat st {};
    return stream_stat(idx, &st) && is_current(st);
}

// A hit means equal keys, not equal names, so different names may both turn up. Hits come in index
// order and stop at max without telling whether more exist.
int cached_key_hits(uint32_t key, IDXHIT* out, int max)
{
    if (!cache.valid) return 0;
    // Index 0 and keybit 0 sort before any real entry of this key, so lower_bound lands on the
    // first one.
    IDXHIT probe{key, 0, 0};
    auto it = std::lower_bound(cache.keys.begin(), cache.keys.end(), probe, key_less);
    int n = 0;
    for (; it != cache.keys.end() && it->key == key && n < max; ++it) out[n++] = *it;
    return n;
}

int cached_number_hits(uint16_t user_number, uint32_t* out, int max)
{
    if (!cache.valid) return 0;
    NUMBERHIT probe{user_number, 0};
    auto it = std::lower_bound(cache.numbers.begin(), cache.numbers.end(), probe, number_less);
    int n = 0;
    for (; it != cache.numbers.end() && it->user_number == user_number && n < max; ++it) out[n++] = it->index;
    return n;
}

void forget_user_index()
{
    cache.valid = false;
    cache.keys.clear();
    cache.numbers.clear();
}
