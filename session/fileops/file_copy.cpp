/*
 * Copies files through a heap buffer, either whole or as a stretch of text that ends with a NUL. A
 * whole copy goes to the target first, and only after a good close does the target get the
 * source's times; a copy that fails is deleted. Copying into a directory just builds the target's
 * path and uses the same route.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

#include "session/fileops/file_copy.h"

#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_error.h"
#include "platform/terminal/terminal.h"
#include "session/sacs/sacs.h"
#include "store/paths/path_names.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr size_t COPY_BUFFER_MAX = 65000;
constexpr size_t COPY_BUFFER_STEP = 1000;

// The largest copy buffer to be had, 65000 bytes down in steps of 1000.
std::unique_ptr<unsigned char[]> take_buffer(size_t* size)
{
    for (size_t n = COPY_BUFFER_MAX; n > 0; n -= COPY_BUFFER_STEP) {
        // The nothrow form returns null where plain new would throw, which lets the loop try 64000
        // after 65000, and so on down to 1000.
        std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[n]);
        if (buf) {
            *size = n;
            return buf;
        }
        // Keeps the unsigned n from wrapping below 0 should the maximum stop being a multiple of
        // the step.
        if (n <= COPY_BUFFER_STEP) break;
    }
    *size = 0;
    return nullptr;
}

void copy_file_time(const char* source, const char* target)
{
    struct stat st;
    char host[HOST_PATH_MAX];
    if (host_stat(source, &st) != 0 || dos_to_host_path(target, host, sizeof host) != 0) return;
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    // A failure here is recorded but does not undo the copy, whose contents are already complete.
    if (utimensat(AT_FDCWD, host, times, 0) != 0) record_host_error("utimensat", target, "copy_file");
}

// Copies the open source to the open target; 0, or -1 on a failed write.
int copy_stream(FILE* in, FILE* out, unsigned char* buf, size_t size)
{
    for (;;) {
        size_t got = fread(buf, 1, size, in);
        if (got > 0 && fwrite(buf, 1, got, out) != got) return -1;
        // A short read means the end or an error, and ferror tells which. An empty source ends
        // here at once with 0.
        if (got < size) return ferror(in) ? -1 : 0;
    }
}

}  // namespace

int copy_text_chunk(FILE* source, FILE* target)
{
    size_t size = 0;
    std::unique_ptr<unsigned char[]> buf = take_buffer(&size);
    if (!buf) return -1;
    for (;;) {
        size_t got = fread(buf.get(), 1, size, source);
        void* nul = got ? memchr(buf.get(), 0, got) : nullptr;
        // The NUL itself is taken along. With 1000 bytes read and the NUL at offset 99, take is
        // 100 and the source is moved back by 900, to the byte behind the NUL.
        size_t take = nul ? static_cast<size_t>(static_cast<unsigned char*>(nul) - buf.get()) + 1 : got;
        if (take > 0 && fwrite(buf.get(), 1, take, target) != take) return -1;
        if (nul) {
            long back = static_cast<long>(got - take);
            return (back == 0 || fseek(source, -back, SEEK_CUR) == 0) ? 0 : -1;
        }
        // Reached only without a NUL in the buffer, so a longer text simply goes on with the next
        // read.
        if (got < size) return ferror(source) ? -1 : 0;
    }
}

int copy_file(const char* source, const char* target, int flags)
{
    size_t size = 0;
    std::unique_ptr<unsigned char[]> buf = take_buffer(&size);
    if (!buf) return -1;
    FILE* in = shared_open(source, "rb");
    if (!in) return -1;
    // Checked before the target is opened, because "wb" would create it or empty an existing one.
    // The byte read is put back so that the copy starts with it.
    if (flags & COPYF_SKIP_EMPTY) {
        int c = fgetc(in);
        if (c == EOF) {
            fclose(in);
            return 0;
        }
        ungetc(c, in);
    }
    FILE* out = shared_open(target, "wb");
    if (!out) {
        fclose(in);
        return -1;
    }
    if (is_cosysop()) out_printf("Copying:%s\n     to:%s\n", source, target);
    int r = copy_stream(in, out, buf.get(), size);
    fclose(in);
    // Closing writes out what is still buffered, so a full disk may show only here.
    if (fclose(out) != 0) r = -1;
    if (r != 0) {
        host_unlink(target);
        return -1;
    }
    // Must follow the close: a later write would set the modification time anew.
    copy_file_time(source, target);
    return 0;
}

int copy_file_to_dir(const char* path, const char* directory)
{
    char target[300];
    size_t dlen = strlen(directory);
    // An empty directory gets no separator, which leaves the bare file name as the target.
    const char* sep = (dlen > 0 && directory[dlen - 1] != '\\') ? "\\" : "";
    int n = snprintf(target, sizeof target, "%s%s%s", directory, sep, last_path_component(path));
    // snprintf returns the length the whole path needs: 299 characters fit, 300 are refused, so a
    // cut path never names the wrong target.
    if (n < 0 || static_cast<size_t>(n) >= sizeof target) return -1;
    return copy_file(path, target, 0);
}
