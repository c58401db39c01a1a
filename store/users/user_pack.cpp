#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "platform/host/fault_point.h"
#include "platform/host/host_stream.h"
#include "platform/host/liveness_lock.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"
#include "store/users/user_index_cache.h"
#include "store/users/user_pack.h"
#include "store/users/users.h"

namespace {

USERIDX entry_of(const USERREC& rec)
{
    char alias[USER_NAME_SIZE], name[USER_NAME_SIZE];
    get_text_field(alias, sizeof alias, rec.alias);
    get_text_field(name, sizeof name, rec.real_name);
    return USERIDX{user_name_key(alias), user_name_key(name), rec.user_number};
}

// Reads every record of uf in order and hands it with its number to step,
// until a read or a step fails. REC_OK when all went through.
template <typename Step>
int for_each_user_record(RECFILE* uf, Step step)
{
    long count = recfile_count(uf);
    int r = count < 0 ? REC_IO_ERROR : REC_OK;
    for (long i = 0; i < count && r == REC_OK; ++i) {
        USERREC rec;
        r = recfile_read(uf, i, &rec);
        if (r == REC_OK) r = step(i, rec);
    }
    return r;
}

// Writes the index of the records of uf into a file at path.
int write_index_file(RECFILE* uf, const char* path)
{
    RECFILE idx;
    if (recfile_open(&idx, path, "wb", USERIDX_SIZE) != REC_OK) {
        log_file_error(path, errno);
        return -1;
    }
    int r = for_each_user_record(uf, [&](long i, const USERREC& rec) {
        USERIDX e = entry_of(rec);
        return recfile_write(&idx, i, &e);
    });
    if (recfile_close(&idx) != REC_OK || r != REC_OK) {
        log_file_error(path, EIO);
        return -1;
    }
    return 0;
}

int temp_path(char* out, const char* name) { return make_path(out, DOS_PATH_SIZE, name, DIR_SYSTEM); }

// The kept records of uf into a new user file at path; their count in *kept.
int write_packed_file(RECFILE* uf, const char* path, long* kept)
{
    RECFILE out;
    if (recfile_open(&out, path, "wb", USERREC_SIZE, 1) != REC_OK) return -1;
    *kept = 0;
    int r = for_each_user_record(uf, [&](long, const USERREC& rec) {
        return (rec.flags & USERF_DELETED) ? REC_OK : recfile_write(&out, (*kept)++, &rec);
    });
    if (recfile_close(&out) != REC_OK || r != REC_OK) {
        host_unlink(path);
        return -1;
    }
    return 0;
}

// The files of a pack. USERREC.NEW and USERIDX.NEW are written beside the
// live pair and renamed over it, the user file first; users.pck (a lock
// that dies with its holder) is held from the first write to the last
// rename, and by whoever repairs what a pack cut short.
struct PACKPATHS {
    char users[DOS_PATH_SIZE], index[DOS_PATH_SIZE], new_users[DOS_PATH_SIZE], new_index[DOS_PATH_SIZE];
    char lock[DOS_PATH_SIZE];
};

struct PACKLOCK {
    PACKPATHS paths;
    int fd = -1;
};

bool pack_paths(PACKPATHS* p)
{
    return temp_path(p->users, "USERREC") == 0 && user_index_path(p->index, sizeof p->index) == 0 &&
           temp_path(p->new_users, "USERREC.NEW") == 0 && temp_path(p->new_index, "USERIDX.NEW") == 0 &&
           temp_path(p->lock, "users.pck") == 0;
}

// A pack running on another node holds the lock for as long as it writes
// the whole user file twice.
constexpr int PACK_WAIT_MS = 120000;
constexpr int PACK_POLL_MS = 20;

bool take_pack_lock(PACKLOCK* lock, int wait_ms)
{
    if (!pack_paths(&lock->paths)) return false;
    int r = wait_ms > 0 ? host_wait_lock(lock->paths.lock, &lock->fd, wait_ms, PACK_POLL_MS)
                        : host_take_lock(lock->paths.lock, &lock->fd);
    return r == HOSTLOCK_TAKEN || r == HOSTLOCK_TAKEN_STALE;
}

void release_pack_lock(PACKLOCK* lock)
{
    host_release_lock(lock->fd, lock->paths.lock);
    lock->fd = -1;
}

// Under the pack lock: what a pack cut short left, made whole again.
//   USERREC.NEW present   the user file was not replaced yet: the new files
//                         are dropped and the old pair stays as it was;
//   USERIDX.NEW alone     the packed user file is live: its index (written
//                         whole before the first rename) is renamed in.
void finish_user_pack(const PACKPATHS& p)
{
    if (host_exists(p.new_users)) {
        host_unlink(p.new_users);
        host_unlink(p.new_index);
    } else if (host_exists(p.new_index) && host_rename(p.new_index, p.index) != 0) {
        log_file_error(p.index, errno);
    }
}

}  // namespace

int rebuild_user_index(RECFILE* uf)
{
    forget_user_index();
    char path[DOS_PATH_SIZE];
    if (user_index_path(path, sizeof path) != 0) return -1;
    return write_index_file(uf, path);
}

int pack_user_file()
{
    PACKLOCK lock;
    if (!take_pack_lock(&lock, PACK_WAIT_MS)) {
        log_error("Unable to pack the user file: another pack is running");
        return -1;
    }
    finish_user_pack(lock.paths);
    RECFILE uf;
    if (open_user_file_as_is(&uf, "r+b") != REC_OK) {
        release_pack_lock(&lock);
        return -1;
    }
    const PACKPATHS& p = lock.paths;
    long kept = 0;
    bool ok = write_packed_file(&uf, p.new_users, &kept) == 0;
    if (ok) {
        RECFILE packed;
        ok = recfile_open(&packed, p.new_users, "rb", USERREC_SIZE) == REC_OK;
        ok = ok && write_index_file(&packed, p.new_index) == 0;
        recfile_close(&packed);
    }
    // The user file first, then its index: see finish_user_pack for what
    // each state between the two renames means.
    fault_point("pack_users: new files written");
    ok = ok && host_rename(p.new_users, p.users) == 0;
    fault_point("pack_users: user file renamed, index not yet");
    ok = ok && host_rename(p.new_index, p.index) == 0;
    if (!ok) {
        finish_user_pack(p);
        log_error("Unable to pack the user file");
    }
    close_user_file(&uf);
    release_pack_lock(&lock);
    forget_user_index();
    return ok ? 0 : -1;
}

namespace {

// Bytes of a file read in blocks of whole records straight from its
// descriptor (the stream holds nothing yet), each block handed to step
// with the index of its first record; false when a read or a step failed.
constexpr size_t CHECK_BLOCK = 1 << 20;

template <typename Step>
bool read_in_blocks(FILE* f, size_t rec_size, long count, Step step)
{
    int fd = host_stream_fd(f);
    if (fd < 0) return false;
    size_t per_block = std::max<size_t>(1, CHECK_BLOCK / rec_size);
    std::vector<uint8_t> block(per_block * rec_size);
    for (long done = 0; done < count;) {
        size_t want = std::min<size_t>(per_block, static_cast<size_t>(count - done));
        size_t bytes = want * rec_size;
        size_t got = 0;
        while (got < bytes) {
            ssize_t n = pread(fd, block.data() + got, bytes - got, static_cast<off_t>(done * rec_size + got));
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        if (!step(done, block.data(), want)) return false;
        done += static_cast<long>(want);
    }
    return true;
}

// Every entry of the index names the number of its record. The index is
// read whole (it is handed to the lookups' sorted copy afterwards); the
// user file in blocks, of which only the numbers are looked at.
bool index_matches(RECFILE* uf, RECFILE* idx, std::vector<USERIDX>& entries)
{
    long count = recfile_count(uf);
    if (count < 0 || recfile_count(idx) != count || recfile_check_size(idx) != REC_OK) return false;
    entries.resize(static_cast<size_t>(count));
    bool read = read_in_blocks(idx->stream, USERIDX_SIZE, count, [&](long first, const uint8_t* b, size_t n) {
        std::memcpy(&entries[static_cast<size_t>(first)], b, n * USERIDX_SIZE);
        return true;
    });
    return read && read_in_blocks(uf->stream, USERREC_SIZE, count, [&](long first, const uint8_t* b, size_t n) {
               for (size_t i = 0; i < n; ++i) {
                   uint16_t number;
                   std::memcpy(&number, b + i * USERREC_SIZE + offsetof(USERREC, user_number), sizeof number);
                   if (entries[static_cast<size_t>(first) + i].user_number != number) return false;
               }
               return true;
           });
}

// Whether the index on disk matches the open user file; a matching index
// seeds the lookups' sorted copy.
bool index_whole(RECFILE* uf)
{
    char path[DOS_PATH_SIZE];
    RECFILE idx;
    if (user_index_path(path, sizeof path) != 0 || recfile_open(&idx, path, "rb", USERIDX_SIZE) != REC_OK) return false;
    std::vector<USERIDX> entries;
    bool good = index_matches(uf, &idx, entries);
    // The lookups start from this reading instead of their own.
    if (good) seed_index_cache(idx.stream, entries.data(), entries.size());
    recfile_close(&idx);
    return good;
}

}  // namespace

int check_user_index()
{
    // open_user_file finishes or undoes a pack that was cut short. Nearly
    // every start-up then finds the index whole. That is looked at under a
    // shared open, so nodes started together read side by side instead of
    // each waiting out another's hold; only a repair takes the user file to
    // itself, and then looks again before it rebuilds.
    RECFILE uf;
    if (open_user_file(&uf, "rb") == REC_OK) {
        bool good = index_whole(&uf);
        close_user_file(&uf);
        if (good) return 1;
    }
    if (open_user_file(&uf, "r+b") != REC_OK) return 1;
    bool good = index_whole(&uf);
    if (!good) rebuild_user_index(&uf);
    close_user_file(&uf);
    return good ? 1 : 0;
}

void recover_user_pack()
{
    PACKPATHS p;
    if (!pack_paths(&p) || (!host_exists(p.new_users) && !host_exists(p.new_index))) return;
    PACKLOCK lock;
    if (!take_pack_lock(&lock, PACK_WAIT_MS)) return;
    finish_user_pack(lock.paths);
    release_pack_lock(&lock);
}

int user_pack_pending()
{
    PACKPATHS p;
    return pack_paths(&p) && host_exists(p.new_index);
}
