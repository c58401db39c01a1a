/*
 * Reads, writes, appends and cuts files of fixed-size records by record number, on a stream from
 * shared_open. recfile_open fills the RECFILE the other calls share, and a null stream in it means
 * closed. Reads and writes seek for themselves, so callers need not track the position. Writing,
 * appending and cutting take the record count from the file's current length rather than from a
 * stored number.
 */
#include "store/records/record_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <unistd.h>

#include "layouts/text_field.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_error.h"

namespace {

int mode_creates(const char* mode) { return mode[0] == 'w' || mode[0] == 'W' || mode[0] == 'a' || mode[0] == 'A'; }

// Record 3 of 128 bytes starts at 384. A seek past the end succeeds, so the range has to be judged
// by the caller or by a short read.
int seek_record(RECFILE* rf, long index)
{
    long off = index * static_cast<long>(rf->rec_size);
    return fseek(rf->stream, off, SEEK_SET) == 0 ? REC_OK : REC_IO_ERROR;
}

}  // namespace

const char* recfile_result_text(int result)
{
    switch (result) {
    case REC_OK: return "no error";
    case REC_NOT_FOUND: return "file not found";
    case REC_OPEN_FAILED: return "file could not be opened";
    case REC_SHORT: return "record lies past the end of the file";
    case REC_IO_ERROR: return "read or write error";
    case REC_BAD_SIZE: return "file size does not match its records";
    case REC_RANGE: return "record number out of range";
    default: return "unknown error";
    }
}

int is_secret_file(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    for (const char* name : {"CONFIG.DAT", "USERREC", "RETURN.INF"})
        if (strcasecmp(base, name) == 0) return 1;
    return 0;
}

int create_secret_file(const char* path)
{
    // Without O_TRUNC or O_EXCL an existing file opens with its contents and permissions intact;
    // 0600 applies only to a file made here.
    int fd = host_open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (close(fd) != 0) return record_host_error("close", path, "create_secret_file");
    return 0;
}

int recfile_open(RECFILE* rf, const char* path, const char* mode, size_t rec_size, int secret)
{
    rf->stream = nullptr;
    rf->rec_size = rec_size;
    rf->append_only = mode[0] == 'a' || mode[0] == 'A';
    rf->writable = mode_creates(mode) || strchr(mode, '+') || strchr(mode, '-');
    // Kept because recfile_truncate works on the file by name, not through the stream.
    set_text_field(rf->path, path);
    if (rec_size == 0) return REC_RANGE;
    // Comes before shared_open, so the file already exists with narrow permissions when the stream
    // opens it and is never briefly readable by others.
    if ((secret || is_secret_file(path)) && mode_creates(mode) && create_secret_file(path) != 0) return REC_OPEN_FAILED;
    rf->stream = shared_open(path, mode);
    if (rf->stream) return REC_OK;
    if (!mode_creates(mode) && !host_exists(path)) return REC_NOT_FOUND;
    return REC_OPEN_FAILED;
}

int recfile_close(RECFILE* rf)
{
    if (!rf->stream) return REC_OK;
    int flushed = fflush(rf->stream);
    // Closed even when the flush failed, and the stream is nulled either way, so a second close
    // does nothing and returns REC_OK.
    int closed = fclose(rf->stream);
    rf->stream = nullptr;
    return (flushed == 0 && closed == 0) ? REC_OK : REC_IO_ERROR;
}

long recfile_count(RECFILE* rf)
{
    if (!rf->stream || fseek(rf->stream, 0, SEEK_END) != 0) return -1;
    long len = ftell(rf->stream);
    if (len < 0) return -1;
    // The division drops a partial record: 1000 bytes in records of 300 count as 3.
    return len / static_cast<long>(rf->rec_size);
}

int recfile_check_size(RECFILE* rf)
{
    if (!rf->stream || fseek(rf->stream, 0, SEEK_END) != 0) return REC_IO_ERROR;
    long len = ftell(rf->stream);
    if (len < 0) return REC_IO_ERROR;
    // In the same example 1000 % 300 leaves 100, which gives REC_BAD_SIZE.
    return (len % static_cast<long>(rf->rec_size)) == 0 ? REC_OK : REC_BAD_SIZE;
}

int recfile_read(RECFILE* rf, long index, void* rec)
{
    if (!rf->stream || index < 0) return REC_RANGE;
    if (seek_record(rf, index) != REC_OK) return REC_IO_ERROR;
    // Read into a scratch buffer, since a short fread would already have overwritten part of rec.
    std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[rf->rec_size]);
    if (!buf) return REC_IO_ERROR;
    size_t got = fread(buf.get(), 1, rf->rec_size, rf->stream);
    // A short read is either a device error or the end of the file; ferror tells them apart.
    if (got != rf->rec_size) return ferror(rf->stream) ? REC_IO_ERROR : REC_SHORT;
    memcpy(rec, buf.get(), rf->rec_size);
    return REC_OK;
}

int recfile_write(RECFILE* rf, long index, const void* rec)
{
    if (!rf->stream || index < 0) return REC_RANGE;
    long count = recfile_count(rf);
    if (count < 0) return REC_IO_ERROR;
    // With 5 records, index 5 appends and 6 is refused, because writing there would leave a gap. A
    // file opened for appending takes only index 5, as its writes land at the end whatever the
    // seek.
    if (index > count || (rf->append_only && index != count)) return REC_RANGE;
    if (seek_record(rf, index) != REC_OK) return REC_IO_ERROR;
    if (fwrite(rec, 1, rf->rec_size, rf->stream) != rf->rec_size) return REC_IO_ERROR;
    return fflush(rf->stream) == 0 ? REC_OK : REC_IO_ERROR;
}

int recfile_append(RECFILE* rf, const void* rec, long* index)
{
    long count = recfile_count(rf);
    if (count < 0) return REC_IO_ERROR;
    int r = recfile_write(rf, count, rec);
    // The number is handed out only after the write succeeded; on failure *index keeps its old
    // value.
    if (r == REC_OK && index) *index = count;
    return r;
}

int recfile_truncate(RECFILE* rf, long count)
{
    if (!rf->stream || !rf->writable || count < 0) return REC_RANGE;
    long have = recfile_count(rf);
    if (have < 0) return REC_IO_ERROR;
    if (count > have) return REC_RANGE;
    // truncate works behind the stream's back, so buffered data must go out first or it could be
    // written after the cut.
    if (fflush(rf->stream) != 0) return REC_IO_ERROR;
    char host[HOST_PATH_MAX];
    if (dos_to_host_path(rf->path, host, sizeof host) != 0) return REC_IO_ERROR;
    // Both factors are widened before multiplying, so the product is formed in off_t.
    off_t size = static_cast<off_t>(count) * static_cast<off_t>(rf->rec_size);
    if (truncate(host, size) != 0) {
        record_host_error("truncate", rf->path, "recfile_truncate");
        return REC_IO_ERROR;
    }
    // The count above left the stream at the old end. Moving it to the new end keeps it from
    // standing beyond the file.
    return seek_record(rf, count);
}
