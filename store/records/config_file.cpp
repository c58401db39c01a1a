/*
 * Moves CONFIG.DAT between disk and memory as one raw record, and detects when the file has
 * changed. Loading fills a local record and hands it over only once the size rule is met.
 * save_config_changes reads the file again and merges into it before saving, so edits made
 * elsewhere in the meantime are kept.
 */
#include "store/records/config_file.h"

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"

#include "store/records/record_image.h"

int load_config(const char* path, CONFIG& cfg, int rule, CONFIG* partial, size_t* length)
{
    // The struct is the file's byte image, so a change in its layout or padding must stop the
    // build.
    static_assert(sizeof(CONFIG) == CONFIG_SIZE);
    CONFIG work;
    size_t got = 0;
    int r;
    if (rule == CONFIG_RULE_STRICT) {
        r = read_record_image(path, &work, sizeof work, &got);
    } else {
        r = read_record_prefix(path, &work, sizeof work, &got);
        // The prefix read can succeed with too few bytes, so the shortfall is turned into
        // REC_SHORT here.
        if (r == REC_OK && got < sizeof work) r = REC_SHORT;
    }
    if (length) *length = got;
    if (r == REC_SHORT && rule == CONFIG_RULE_NODE && partial) {
        // Bytes behind got were never set. With 4000 bytes read, the last 96 become zero.
        memset(reinterpret_cast<unsigned char*>(&work) + got, 0, sizeof work - got);
        *partial = work;
    }
    if (r == REC_OK) cfg = work;
    return r;
}

int save_config(const char* path, const CONFIG& cfg) { return write_record_image(path, &cfg, sizeof cfg, 1); }

char* format_config_error(int result, const char* path, size_t length, char* out, size_t size)
{
    switch (result) {
    case REC_SHORT: snprintf(out, size, "%s is only %zu bytes; it must be %zu", path, length, CONFIG_SIZE); break;
    case REC_BAD_SIZE:
        snprintf(out, size, "%s is larger than %zu bytes; it must be exactly %zu", path, CONFIG_SIZE, CONFIG_SIZE);
        break;
    default: snprintf(out, size, "%s: %s", path, recfile_result_text(result)); break;
    }
    return out;
}

int save_config_changes(const char* path, const CONFIG& base, const CONFIG& edited, const RECSPAN* spans, size_t count,
                        void (*fix)(CONFIG&), CONFIG* merged)
{
    // Stands as the result when the file cannot be opened or is too short to merge into.
    CONFIG out = edited;
    // Held deny-all while the fresh copy is read and the new one written:
    // another node's save waits for this one and then reads what it wrote.
    FILE* held = shared_open(path, "r+b");
    if (held) {
        CONFIG fresh;
        if (fread(&fresh, 1, sizeof fresh, held) == sizeof fresh) {
            merge_record_changes(&fresh, &base, &edited, sizeof fresh, spans, count);
            out = fresh;
        }
    }
    // Runs after the merge, so it also sees the values that came from the fresh copy.
    if (fix) fix(out);
    int r = save_config(path, out);
    if (held) fclose(held);
    if (merged) *merged = out;
    return r;
}

CONFIGSTAMP stamp_config_file(const char* path)
{
    CONFIGSTAMP f{};
    // Tells a missing file from an empty one, whose size is 0. Two stamps of a missing file
    // compare equal.
    f.size = -1;
    char host[HOST_PATH_MAX];
    struct stat st;
    if (dos_to_host_path_stat(path, host, sizeof host, &st) != 0 || st.st_mode == 0) return f;
    // A link is followed to its target, because rewriting the target leaves the link's own times
    // and inode alone.
    if (S_ISLNK(st.st_mode) && stat(host, &st) != 0) return f;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.size = st.st_size;
    f.mtime_sec = st.st_mtim.tv_sec;
    f.mtime_nsec = st.st_mtim.tv_nsec;
    return f;
}

// The size rarely differs between two saves of a fixed-length record, so inode and nanoseconds
// carry most of the weight.
int same_config_stamp(const CONFIGSTAMP& a, const CONFIGSTAMP& b)
{
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime_sec == b.mtime_sec &&
           a.mtime_nsec == b.mtime_nsec;
}
