// Packing the menu files. The packed data and index are written as
// menus.dtn and menus.idn beside the live files, flushed to disk, and then
// renamed into place: first the data, then the index. recover_menu_pack
// reads which of the files exist to finish or undo a pack cut short:
//   menus.dtn present          the data was not renamed yet: both new
//                              files are dropped, the old pair is whole;
//   menus.idn alone            the new data is live: the new index is
//                              renamed in to match it.
// A pack holds menus.pck (a lock that dies with its holder) from start to
// end; recovery runs only when nobody holds it, so a node never undoes the
// pack another node is in the middle of.

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/fault_point.h"
#include "platform/host/host_stream.h"
#include "platform/host/liveness_lock.h"
#include "session/menufiles/menu_files.h"
#include "store/paths/paths.h"

int copy_menu_run(FILE* source, uint32_t start, uint32_t end, FILE* target);

namespace {

struct PACKPATHS {
    char idx[DOS_PATH_SIZE], dta[DOS_PATH_SIZE], new_idx[DOS_PATH_SIZE], new_dta[DOS_PATH_SIZE];
    char lock[DOS_PATH_SIZE];
};

bool pack_paths(PACKPATHS* p)
{
    return make_path(p->lock, "menus.pck", DIR_SYSTEM) == 0 && make_path(p->idx, "menus.idx", DIR_SYSTEM) == 0 &&
           make_path(p->dta, "menus.dta", DIR_SYSTEM) == 0 && make_path(p->new_idx, "menus.idn", DIR_SYSTEM) == 0 &&
           make_path(p->new_dta, "menus.dtn", DIR_SYSTEM) == 0;
}

// Names compared in unsigned byte order over the best name and its NUL.
bool name_below(const MENUIDX& a, const MENUIDX& best)
{
    size_t n = std::strlen(best.name) + 1;
    return std::memcmp(a.name, best.name, n) < 0;
}

// The selection sort of the index: a later entry replaces the best so far
// only when strictly smaller, and the best is swapped into slot i.
void sort_entries(MENUIDX* all, long count)
{
    for (long i = 0; i < count; ++i) {
        long best = i;
        for (long j = i + 1; j < count; ++j)
            if (name_below(all[j], all[best])) best = j;
        if (best != i) {
            MENUIDX t = all[i];
            all[i] = all[best];
            all[best] = t;
        }
    }
}

bool sync_close(FILE* f)
{
    bool ok = fflush(f) == 0 && fsync(host_stream_fd(f)) == 0;
    return fclose(f) == 0 && ok;
}

bool write_packed_data(const char* path, FILE* old_dta, MENUIDX* all, long count)
{
    FILE* out = shared_open(path, "w+b");
    if (!out) return false;
    bool ok = true;
    for (long i = 0; ok && i < count; ++i) {
        uint32_t start = static_cast<uint32_t>(ftell(out));
        ok = copy_menu_run(old_dta, all[i].start, all[i].end, out) == 0;
        all[i].start = start;
        all[i].end = static_cast<uint32_t>(ftell(out));
    }
    return sync_close(out) && ok;
}

bool write_packed_index(const char* path, const MENUIDX* all, long count)
{
    FILE* out = shared_open(path, "w+b");
    if (!out) return false;
    uint16_t n = static_cast<uint16_t>(count);
    bool ok =
        fwrite(&n, sizeof n, 1, out) == 1 &&
        (count == 0 || fwrite(all, sizeof(MENUIDX), static_cast<size_t>(count), out) == static_cast<size_t>(count));
    return sync_close(out) && ok;
}

int pack_locked(const PACKPATHS& p);

void finish_menu_pack(const PACKPATHS& p)
{
    if (host_exists(p.new_dta)) {
        // The index goes first: menus.idn left alone would be taken for a
        // pack whose data is already live.
        host_unlink(p.new_idx);
        fault_point("menu pack undone: new index dropped, new data not yet");
        host_unlink(p.new_dta);
    } else if (host_exists(p.new_idx)) {
        host_rename(p.new_idx, p.idx);
    }
}

}  // namespace

void recover_menu_pack()
{
    PACKPATHS p;
    if (!pack_paths(&p) || (!host_exists(p.new_dta) && !host_exists(p.new_idx))) return;
    int fd = -1;
    int r = host_take_lock(p.lock, &fd);
    if (r != HOSTLOCK_TAKEN && r != HOSTLOCK_TAKEN_STALE) return;
    finish_menu_pack(p);
    host_release_lock(fd, p.lock);
}

int pack_menus()
{
    PACKPATHS p;
    if (!pack_paths(&p)) return -1;
    int lock_fd = -1;
    int r = host_take_lock(p.lock, &lock_fd);
    if (r != HOSTLOCK_TAKEN && r != HOSTLOCK_TAKEN_STALE) return -1;
    finish_menu_pack(p);
    int result = pack_locked(p);
    host_release_lock(lock_fd, p.lock);
    return result;
}

namespace {

int pack_locked(const PACKPATHS& p)
{
    MENUIDX* all = nullptr;
    long count = 0;
    if (read_menu_index(&all, &count) != MENU_OK) return -1;
    for (long i = 0; i < count; ++i) {
        if (check_menu_run(&all[i]) != MENU_OK) {
            std::free(all);
            return -1;
        }
    }
    // menus.idx is held deny-all for the whole pack so no node reads a
    // half-renamed pair; the rename replaces the name, not the open file.
    FILE* hold = open_menu_index("r+b");
    FILE* old_dta = open_menu_data("rb");
    bool ok = hold && old_dta;
    sort_entries(all, count);
    ok = ok && write_packed_data(p.new_dta, old_dta, all, count) && write_packed_index(p.new_idx, all, count);
    if (old_dta) fclose(old_dta);
    fault_point("menu pack: new files written");
    if (ok) ok = host_rename(p.new_dta, p.dta) == 0;
    if (ok) ok = host_rename(p.new_idx, p.idx) == 0;
    if (hold) fclose(hold);
    if (!ok) finish_menu_pack(p);
    std::free(all);
    return ok ? 0 : -1;
}

}  // namespace
