/*
 * Reaches events.dat by record number: a header whose first two bytes hold the count, then records
 * of one fixed size. Opening weighs that count against the file's length and leaves the usable
 * number in file.count, which bounds the reads. Reads and writes seek for themselves, so records
 * can be taken in any order on one open stream, and writes are flushed before they report success.
 */
#include "session/events/events_file.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"

namespace {

// The file last reported for a header that counts more records than it
// holds, so one damaged file gives one error-log line, not one a scan (the
// scheduler's own writes of last_run change its time, not its size). A
// sound file read since clears it.
struct REPORTED {
    dev_t device = 0;
    ino_t inode = 0;
    long count = -1;
    long size = -1;
};
REPORTED reported;

void report_short_file(const char* path, long count, long size)
{
    // When the stat fails, device and inode stay 0 and the count and size alone tell one report
    // from the next.
    struct stat st {};
    REPORTED now;
    if (host_stat(path, &st) == 0) {
        now.device = st.st_dev;
        now.inode = st.st_ino;
    }
    now.count = count;
    now.size = size;
    if (now.device == reported.device && now.inode == reported.inode && now.count == reported.count &&
        now.size == reported.size)
        return;
    reported = now;
    log_error("EVENTS.DAT counts %ld events but holds %ld; only those are used", count,
              size < long(EVENTS_HEADER_SIZE) ? 0L : (size - long(EVENTS_HEADER_SIZE)) / long(EVENTREC_SIZE));
}

}  // namespace

void make_events_path(char* out, size_t size) { make_path(out, size, "events.dat", DIR_SYSTEM); }

bool open_events_file(EVENTSFILE& file, const char* mode)
{
    char path[DOS_PATH_SIZE];
    make_events_path(path, sizeof path);
    file.stream = shared_open(path, mode);
    file.count = 0;
    if (!file.stream) return false;
    uint8_t header[EVENTS_HEADER_SIZE];
    // A file without a whole header is closed here, so a caller that gets false has nothing to
    // close.
    if (std::fread(header, 1, sizeof header, file.stream) != sizeof header) {
        close_events_file(file);
        return false;
    }
    // Low byte first: the bytes 0x2C 0x01 give 300.
    long count = long(header[0] | (header[1] << 8));
    std::fseek(file.stream, 0, SEEK_END);
    long size = std::ftell(file.stream);
    // The division drops a partly written last record: room for five and a half records counts as
    // five.
    long present = (size - long(EVENTS_HEADER_SIZE)) / long(EVENTREC_SIZE);
    if (count > present) {
        report_short_file(path, count, size);
        count = present;
    } else {
        reported = REPORTED{};
    }
    file.count = int(count);
    return true;
}

bool read_event(EVENTSFILE& file, int i, EVENTREC& event)
{
    if (!file.stream || i < 0 || i >= file.count) return false;
    if (std::fseek(file.stream, long(EVENTS_HEADER_SIZE + EVENTREC_SIZE * size_t(i)), SEEK_SET) != 0) return false;
    if (std::fread(&event, sizeof event, 1, file.stream) != 1) return false;
    // Texts written without their terminator are cut at the field's end.
    event.name[sizeof event.name - 1] = '\0';
    event.run[sizeof event.run - 1] = '\0';
    return true;
}

bool write_event(EVENTSFILE& file, int i, const EVENTREC& event)
{
    // The index is not held against file.count, so a record can be added behind the last one.
    // Write it before raising the count with write_event_count: an open in between would otherwise
    // find a count past the end.
    if (!file.stream || i < 0) return false;
    if (std::fseek(file.stream, long(EVENTS_HEADER_SIZE + EVENTREC_SIZE * size_t(i)), SEEK_SET) != 0) return false;
    bool ok = std::fwrite(&event, sizeof event, 1, file.stream) == 1;
    // The flush comes first in the expression so that it also runs after a failed write.
    return std::fflush(file.stream) == 0 && ok;
}

bool write_event_count(EVENTSFILE& file, int count)
{
    if (!file.stream || count < 0 || count > 0xFFFF) return false;
    uint8_t header[EVENTS_HEADER_SIZE] = {uint8_t(count & 0xFF), uint8_t(count >> 8)};
    if (std::fseek(file.stream, 0, SEEK_SET) != 0) return false;
    bool ok = std::fwrite(header, sizeof header, 1, file.stream) == 1;
    file.count = count;
    return std::fflush(file.stream) == 0 && ok;
}

void close_events_file(EVENTSFILE& file)
{
    if (file.stream) std::fclose(file.stream);
    // The null stream makes a second close do nothing and later reads and writes return false.
    file.stream = nullptr;
}
