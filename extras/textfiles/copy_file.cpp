/*
 * Copies a whole stream to the current position of another. The size is measured first, then a
 * buffer is taken from the heap and filled and written in turn. The source is closed on success
 * and failure alike, so callers must not close it again, while the destination stays open.
 */
#include "extras/textfiles/text_files.h"
#include "session/fileops/file_copy.h"

#include <cstdlib>

namespace {

constexpr long CHUNK_MAX = 65000;
constexpr long CHUNK_STEP = 1000;
constexpr long TOO_SMALL = 3;

long stream_size(FILE* f)
{
    if (fseek(f, 0, SEEK_END) != 0) return -1;
    long size = ftell(f);
    if (fseek(f, 0, SEEK_SET) != 0) return -1;
    return size;
}

// The largest buffer the heap gives, from min(size, 65000) down in steps
// of 1000 bytes.
char* get_copy_buffer(long size, long* got)
{
    // For a size of 2500 it tries 2500, 1500 and 500 bytes, then gives up.
    for (long want = size < CHUNK_MAX ? size : CHUNK_MAX; want > 0; want -= CHUNK_STEP) {
        char* buf = static_cast<char*>(malloc(static_cast<size_t>(want)));
        if (buf != nullptr) {
            *got = want;
            return buf;
        }
    }
    return nullptr;
}

int16_t copy_all(FILE* source, FILE* destination, char* buf, long chunk)
{
    for (;;) {
        size_t n = fread(buf, 1, static_cast<size_t>(chunk), source);
        if (n > 0 && fwrite(buf, 1, n, destination) != n) return -1;
        // A short read means the end or an error, and ferror tells which.
        if (n < static_cast<size_t>(chunk)) return ferror(source) ? -1 : 0;
    }
}

}  // namespace

int16_t copy_file_data(FILE* source, FILE* destination)
{
    if (source == nullptr) return -1;
    long size = stream_size(source);
    // A failed measurement gives -1 and so ends here too, as do files of up to 3 bytes.
    if (size <= TOO_SMALL || destination == nullptr) {
        fclose(source);
        return -1;
    }
    long chunk = 0;
    char* buf = get_copy_buffer(size, &chunk);
    if (buf == nullptr) {
        fclose(source);
        return -1;
    }
    int16_t result = copy_all(source, destination, buf, chunk);
    free(buf);
    fclose(source);
    return result;
}
