/*
 * Keeps, for each kind of area, one sorted index file that copies the head of the area record
 * files, so that heads can be had from a single read. Loading checks the file and reports it
 * whole, missing or damaged; a rebuild finds the record files by a directory search, reads their
 * heads and writes a new index. An update takes the kind's lock, loads the entries, rebuilds first
 * if they are damaged, changes one entry and writes the whole list back. Writing goes to a
 * per-process file that is then renamed over the index, so the lock guards writers against each
 * other while readers need none.
 */
#include "store/areaidx/area_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/dos_find.h"
#include "platform/host/dos_path.h"
#include "platform/host/liveness_lock.h"
#include "store/fileareas/file_area_records.h"
#include "store/logs/logs.h"
#include "store/msgbase/msgbase.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr size_t PATH_SIZE = 128;

// Carries on after a partial write from the byte it reached, and repeats a call broken by a
// signal. A write of 0 bytes counts as failure, which keeps the loop from spinning.
bool write_all(int fd, const void* buffer, size_t size)
{
    const auto* p = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void make_area_file_path(char* out, int kind, int area)
{
    if (kind == AREA_KIND_MSG) {
        make_msg_area_path(out, static_cast<int16_t>(area), MSGPATH_IDX);
    } else {
        // Should the call leave out untouched, it reads as empty and read_area_head's test of
        // path[0] stops there.
        out[0] = '\0';
        make_file_area_path(out, static_cast<int16_t>(area), FAPATH_INF);
    }
}

// The new index is written beside the old one under a name of this process
// alone, so that two nodes starting together never write into one file.
void make_new_index_path(char* out, size_t size, int kind)
{
    char name[16];
    std::snprintf(name, sizeof name, "ix%05d.%s", static_cast<int>(getpid() % 100000),
                  kind == AREA_KIND_MSG ? "mtn" : "ftn");
    if (make_path(out, size, name, kind == AREA_KIND_MSG ? DIR_MSGBASE : DIR_FILEBASE) != 0) out[0] = '\0';
}

// The numbers of the area record files of the kind that exist ("n.idx" or
// "n.inf", n 0..999), rising: one directory search instead of a look-up
// for each of the 1,000 numbers.
std::vector<int> find_area_numbers(int kind)
{
    char pattern[PATH_SIZE] = "";
    if (kind == AREA_KIND_MSG)
        make_msg_area_path(pattern, 0, MSGPATH_ALL_IDX);
    else
        make_file_area_path(pattern, 0, FAPATH_ALL_INF);
    // Flags by number put the result in rising order whatever order the directory gives, and merge
    // names such as "7.inf" and "007.inf" into one 7.
    std::vector<bool> seen(AREA_COUNT, false);
    DOSFIND found{};
    for (int more = pattern[0] ? find_first(pattern, 0, &found) : -1; more == 0; more = find_next(&found)) {
        const char* dot = std::strchr(found.name, '.');
        // One to three characters before the dot keep n at 999 or less, inside seen. "12.idx"
        // passes, ".idx" and "1234.idx" are dropped here, and "1a.idx" fails below because p stops
        // short of the dot.
        if (!dot || dot == found.name || dot - found.name > 3) continue;
        int n = 0;
        const char* p = found.name;
        while (p < dot && *p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
        if (p == dot) seen[static_cast<size_t>(n)] = true;
    }
    std::vector<int> out;
    for (int n = 0; n < AREA_COUNT; ++n)
        if (seen[static_cast<size_t>(n)]) out.push_back(n);
    return out;
}

// Returns the fault as a text for the log, or null. Starting last at -1 admits area 0, and the <=
// rejects duplicates too: 3, 7, 7 fails at the second 7.
const char* check_entries(const std::vector<AREAIDX>& entries)
{
    int last = -1;
    for (const AREAIDX& e : entries) {
        if (e.area < 0 || e.area > AREA_NUMBER_MAX) return "an area number outside 0-999";
        if (e.area <= last) return "area numbers out of order";
        last = e.area;
    }
    return nullptr;
}

}  // namespace

size_t read_file_bytes(int fd, void* buffer, size_t size)
{
    auto* p = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

void make_area_index_path(char* out, size_t size, int kind)
{
    const char* name = kind == AREA_KIND_MSG ? "index.msg" : "index.fil";
    if (make_path(out, size, name, kind == AREA_KIND_MSG ? DIR_MSGBASE : DIR_FILEBASE) != 0) out[0] = '\0';
}

int load_area_index(int kind, std::vector<AREAIDX>* entries, const char** why)
{
    entries->clear();
    char path[PATH_SIZE];
    make_area_index_path(path, sizeof path, kind);
    int fd = path[0] ? host_open(path, O_RDONLY, 0) : -1;
    if (fd < 0) return AREAIDX_MISSING;
    struct stat st {};
    const char* fault = nullptr;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return AREAIDX_MISSING;
    }
    size_t size = static_cast<size_t>(st.st_size);
    // With 114-byte entries, 228 bytes make two and 230 are damaged. An empty file passes as an
    // index of no areas.
    if (size % sizeof(AREAIDX) != 0) {
        fault = "a length that is not whole entries";
    } else if (size / sizeof(AREAIDX) > static_cast<size_t>(AREA_COUNT)) {
        // Tested before the resize, so that an oversized file never decides how much memory is
        // taken.
        fault = "more entries than areas";
    } else {
        entries->resize(size / sizeof(AREAIDX));
        if (size > 0 && read_file_bytes(fd, entries->data(), size) != size) fault = "a short read";
        if (!fault) fault = check_entries(*entries);
    }
    ::close(fd);
    if (fault) {
        entries->clear();
        if (why) *why = fault;
        return AREAIDX_DAMAGED;
    }
    return AREAIDX_OK;
}

int read_area_head(AREAIDX* head, int kind, int area)
{
    if (area < 0 || area > AREA_NUMBER_MAX) return -1;
    char path[PATH_SIZE];
    make_area_file_path(path, kind, area);
    int fd = path[0] ? host_open(path, O_RDONLY, 0) : -1;
    if (fd < 0) return -1;
    // A short record fails, but may already have overwritten part of head.
    bool ok = read_file_bytes(fd, head, AREA_HEAD_SIZE) == AREA_HEAD_SIZE;
    ::close(fd);
    if (!ok) return -1;
    head->area = static_cast<int16_t>(area);
    return 0;
}

// The entries must already be in rising order: nothing is checked here, and the next load would
// call the file damaged.
int write_area_index(int kind, const std::vector<AREAIDX>& entries)
{
    char path[PATH_SIZE];
    char fresh[PATH_SIZE];
    make_area_index_path(path, sizeof path, kind);
    make_new_index_path(fresh, sizeof fresh, kind);
    if (!path[0] || !fresh[0]) return -1;
    int fd = host_open(fresh, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        log_file_error(fresh, errno);
        return -1;
    }
    bool ok = entries.empty() || write_all(fd, entries.data(), entries.size() * sizeof(AREAIDX));
    // Kept before close, which may change errno.
    int error = errno;
    if (::close(fd) != 0) ok = false;
    // The rename is tried only after a complete write and close, so a failure leaves the old index
    // in place and only the new file is removed.
    if (!ok || host_rename(fresh, path) != 0) {
        log_file_error(ok ? path : fresh, ok ? errno : error);
        host_unlink(fresh);
        return -1;
    }
    return 0;
}

int rebuild_area_index(int kind, size_t* count)
{
    char path[PATH_SIZE];
    make_area_index_path(path, sizeof path, kind);
    std::vector<AREAIDX> entries;
    const char* why = nullptr;
    int state = load_area_index(kind, &entries, &why);
    if (state == AREAIDX_OK) {
        if (count) *count = entries.size();
        return AREAIDX_WHOLE;
    }
    entries.clear();
    // The numbers come rising, as check_entries demands. An area whose head cannot be read is left
    // out.
    for (int area : find_area_numbers(kind)) {
        AREAIDX e{};
        if (read_area_head(&e, kind, area) == 0) entries.push_back(e);
    }
    // Set before the write, so the caller has the count even with AREAIDX_NOT_WRITTEN.
    if (count) *count = entries.size();
    if (write_area_index(kind, entries) != 0) {
        log_error("Unable to write %s", path);
        return AREAIDX_NOT_WRITTEN;
    }
    if (state == AREAIDX_DAMAGED)
        log_caller("Rebuilt %s (%s): %u areas", path, why, static_cast<unsigned>(entries.size()));
    else
        log_caller("Built %s: %u areas", path, static_cast<unsigned>(entries.size()));
    return AREAIDX_REBUILT;
}

bool AREAINDEXLOCK::taken(int kind)
{
    // One object holds at most one lock; a second call gives up the first.
    release();
    char path[PATH_SIZE];
    if (make_path(path, sizeof path, kind == AREA_KIND_MSG ? "index.mlk" : "index.flk",
                  kind == AREA_KIND_MSG ? DIR_MSGBASE : DIR_FILEBASE) != 0)
        return false;
    int r = host_wait_lock(path, &fd, 10000, 20);
    // A lock taken over as stale counts as held, like a fresh one.
    if (r == HOSTLOCK_TAKEN || r == HOSTLOCK_TAKEN_STALE) return true;
    fd = -1;
    log_error("Unable to lock %s", path);
    return false;
}

void AREAINDEXLOCK::release()
{
    // The lock file stays: removing it would let a node that opened it
    // already and one that creates it anew hold two locks at once.
    if (fd >= 0) host_release_lock(fd, nullptr);
    // Makes a repeated release, such as the destructor's after an explicit one, do nothing.
    fd = -1;
}

int update_area_index(const void* head, int kind, int area)
{
    if (area < 0 || area > AREA_NUMBER_MAX) return -1;
    // Taken before the load and held until the return, after the rename, so no other holder can
    // change the index between this read and this write.
    AREAINDEXLOCK lock;
    if (!lock.taken(kind)) return -1;
    std::vector<AREAIDX> entries;
    if (load_area_index(kind, &entries) == AREAIDX_DAMAGED) {
        rebuild_area_index(kind);
        // The rebuild keeps its list to itself, so the file is read again; if it could not be
        // written, the update ends here.
        if (load_area_index(kind, &entries) != AREAIDX_OK) return -1;
    }
    AREAIDX e{};
    std::memcpy(&e, head, AREA_HEAD_SIZE);
    // Set after the copy, so that the parameter decides the number. head must supply at least
    // AREA_HEAD_SIZE bytes.
    e.area = static_cast<int16_t>(area);
    auto at = entries.begin();
    while (at != entries.end() && at->area < area) ++at;
    // With areas 2, 5, 9 in the index, 5 is replaced, 7 goes in before 9 and 12 is added at the
    // end, which keeps the order strict.
    if (at != entries.end() && at->area == area)
        *at = e;
    else
        entries.insert(at, e);
    return write_area_index(kind, entries);
}
