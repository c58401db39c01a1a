/*
 * Moves one fixed-size record between memory and its file as a unit. A whole read goes through a
 * scratch buffer, so the caller's record is touched only after the length has proved exact. A
 * write fills, syncs and closes a temporary file in the same directory, and the rename over the
 * target comes last, so path names either the old content or the new.
 */
#include "store/records/record_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_error.h"

namespace {

// Reads up to want bytes; the count read, or -1 on a read error.
long read_up_to(FILE* f, unsigned char* buf, size_t want)
{
    size_t got = fread(buf, 1, want, f);
    if (got < want && ferror(f)) return -1;
    return static_cast<long>(got);
}

int open_for_read(const char* path, FILE** out)
{
    *out = shared_open(path, "rb");
    if (*out) return REC_OK;
    return host_exists(path) ? REC_OPEN_FAILED : REC_NOT_FOUND;
}

int write_all(int fd, const void* data, size_t n, const char* path)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        // A zero return counts as a failure too, since retrying it could loop without progress.
        if (w <= 0) return record_host_error("write", path, "write_record_image");
        p += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

// The temporary name beside path: the same name with "$" and the process id
// appended, so two writers never share one.
int temp_name_for(const char* path, char* out, size_t size)
{
    int n = snprintf(out, size, "%s.$%ld", path, static_cast<long>(getpid()));
    return (n > 0 && static_cast<size_t>(n) < size) ? 0 : -1;
}

}  // namespace

int read_record_image(const char* path, void* rec, size_t size, size_t* length)
{
    FILE* f = nullptr;
    int r = open_for_read(path, &f);
    if (r != REC_OK) return r;
    // The extra byte tells a longer file from an exact one without asking for its size: with size
    // 150, an exact file yields 150 and any longer one 151. A failed allocation becomes got = -1,
    // so the file is still closed before REC_IO_ERROR.
    std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[size + 1]);
    long got = buf ? read_up_to(f, buf.get(), size + 1) : -1;
    fclose(f);
    if (got < 0) return REC_IO_ERROR;
    if (length) *length = static_cast<size_t>(got);
    if (static_cast<size_t>(got) < size) return REC_SHORT;
    if (static_cast<size_t>(got) > size) return REC_BAD_SIZE;
    memcpy(rec, buf.get(), size);
    return REC_OK;
}

int read_record_prefix(const char* path, void* buf, size_t size, size_t* got)
{
    *got = 0;
    FILE* f = nullptr;
    int r = open_for_read(path, &f);
    if (r != REC_OK) return r;
    long n = read_up_to(f, static_cast<unsigned char*>(buf), size);
    fclose(f);
    if (n < 0) return REC_IO_ERROR;
    *got = static_cast<size_t>(n);
    return REC_OK;
}

int write_record_image(const char* path, const void* rec, size_t size, int secret)
{
    char temp[300];
    if (temp_name_for(path, temp, sizeof temp) != 0) return REC_OPEN_FAILED;
    // The path can make the file secret even when the caller did not ask; it never lifts the
    // caller's request.
    secret = secret || is_secret_file(path);
    int fd = host_open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, secret ? SECRET_FILE_MODE : DATA_FILE_MODE);
    if (fd < 0) return REC_OPEN_FAILED;
    int failed = write_all(fd, rec, size, path) != 0;
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (!failed && fsync(fd) != 0) failed = record_host_error("fsync", path, "write_record_image") != 0;
    if (close(fd) != 0 && !failed) failed = record_host_error("close", path, "write_record_image") != 0;
    if (!failed && host_rename(temp, path) != 0) failed = 1;
    if (failed) {
        host_unlink(temp);
        return REC_IO_ERROR;
    }
    return REC_OK;
}
