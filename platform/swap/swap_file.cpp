// Writing and reading back the disk swap file.
#include "platform/swap/swap_file.h"

#include "platform/host/dos_path.h"
#include "platform/host/host_error.h"
#include "platform/swap/swap_exec.h"
#include "platform/swap/swap_region.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t BLOCK = 16384;

// The name needs no terminator, since its bytes are copied raw. The ten characters of the text
// fill 8 to 17, so 1Ah lands at 18 and completes the 19 bytes.
void make_header(const char name[8], uint8_t out[SWAP_HEADER_LEN])
{
    memcpy(out, name, SWAP_NAME_LEN);
    memcpy(out + 8, " SWAP FILE", 10);
    out[18] = 0x1A;
}

// A short write counts as failure and is not retried.
bool write_all(int fd, const void* buf, size_t len) { return write(fd, buf, len) == ssize_t(len); }

bool lock_whole(int fd)
{
    // Zeroed start and length cover the whole file, however far it grows later. F_OFD_SETLK does
    // not wait: a conflicting lock makes it fail at once.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// An existing swap file whose writer is gone is removed: nobody holds its
// lock. A file some live copy is using (or anything but a regular file) is
// left alone.
bool remove_stale(const char* host)
{
    // Opened for writing because a write lock requires it.
    int fd = open(host, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool stale = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && lock_whole(fd);
    // Unlinked while the lock is still held; close then releases it.
    if (stale) stale = unlink(host) == 0;
    close(fd);
    return stale;
}

int create_file(const char* host)
{
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(host, flags, 0600);
    // Retried once only. If another process takes the name in between, the second open fails too.
    if (fd < 0 && errno == EEXIST && remove_stale(host)) fd = open(host, flags, 0600);
    if (fd < 0) record_host_error("open", host, "write_swap_file");
    return fd;
}

bool write_region_blocks(int fd, uint32_t total)
{
    std::vector<uint8_t> buf(BLOCK);
    for (uint32_t at = 0; at < total; at += BLOCK) {
        // The last block may be short: 40000 bytes go as 16384, 16384 and 7232.
        uint32_t len = total - at < BLOCK ? total - at : BLOCK;
        if (read_region(at, buf.data(), len) != 0 || !write_all(fd, buf.data(), len)) return false;
    }
    return true;
}

bool read_region_blocks(int fd, uint32_t total)
{
    std::vector<uint8_t> buf(BLOCK);
    for (uint32_t at = 0; at < total; at += BLOCK) {
        uint32_t len = total - at < BLOCK ? total - at : BLOCK;
        // Blocks restored before a failure stay in the region, so it may then be partly
        // overwritten.
        if (read(fd, buf.data(), len) != ssize_t(len) || write_region(at, buf.data(), len) != 0) return false;
    }
    return true;
}

// Leaves the file position just past the header, where read_region_blocks has to start. The size
// must match exactly: 2500 paragraphs need 40000 + 19 bytes.
bool header_and_size_ok(int fd, const char name[8], uint32_t total)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != SWAP_HEADER_LEN + uint64_t(total))
        return false;
    uint8_t want[SWAP_HEADER_LEN], got[SWAP_HEADER_LEN];
    make_header(name, want);
    return read(fd, got, SWAP_HEADER_LEN) == ssize_t(SWAP_HEADER_LEN) && memcmp(want, got, SWAP_HEADER_LEN) == 0;
}

}  // namespace

int write_swap_file(const char* dos_path, const char name[8], uint32_t paragraphs, SWAPFILE* file)
{
    // Set first, so that after any failure read_swap_file refuses this record.
    file->fd = -1;
    if (dos_to_host_path(dos_path, file->host_path, sizeof file->host_path) != 0) return -1;
    int fd = create_file(file->host_path);
    if (fd < 0) return -1;
    uint8_t header[SWAP_HEADER_LEN];
    make_header(name, header);
    bool ok = lock_whole(fd) && write_all(fd, header, sizeof header) && write_region_blocks(fd, paragraphs * 16);
    if (!ok) {
        record_host_error("write", file->host_path, "write_swap_file");
        unlink(file->host_path);
        close(fd);
        return -1;
    }
    // The descriptor now belongs to the record and keeps the lock until read_swap_file closes it.
    file->fd = fd;
    return 0;
}

int read_swap_file(const char*, const char name[8], uint32_t paragraphs, SWAPFILE* file)
{
    if (file->fd < 0) return -1;
    // A second descriptor is needed, as the first is write-only and stands at the end of the data.
    int fd = open(file->host_path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = fd >= 0 && header_and_size_ok(fd, name, paragraphs * 16) && read_region_blocks(fd, paragraphs * 16);
    if (fd >= 0) close(fd);
    // Reached on success and failure alike. The name goes while file->fd still holds the lock, and
    // fd = -1 makes a second call fail.
    unlink(file->host_path);
    close(file->fd);
    file->fd = -1;
    return ok ? 0 : -1;
}
