#include "platform/host/host_stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char CTRL_Z = 0x1A;
constexpr size_t DEFAULT_BUFFER = 1024;
constexpr size_t MIN_TEXT_BUFFER = 64;

// Text streams are unbuffered at the stdio level so that ftell reports the
// raw offset; the raw read-ahead lives here instead. Writes go straight to
// the descriptor (one write per stdio call), so fflush has nothing to miss.
struct STREAMCOOKIE {
    int fd;
    int text;
    char* buffer;  // stdio buffer (binary) or raw read-ahead (text)
    size_t size;
    size_t head;    // text: first unconsumed raw byte in buffer
    size_t tail;    // text: end of raw bytes in buffer
    int at_ctrl_z;  // text: a ^Z was reached; reads give end of file
    FILE* stream;   // the stream this cookie serves
    STREAMCOOKIE* next;
};

// Open streams of ours, so a stream's descriptor can be found again
// (fileno() knows nothing of cookie streams). Single-threaded use.
STREAMCOOKIE* open_streams = nullptr;

void unlink_stream(STREAMCOOKIE* s)
{
    for (STREAMCOOKIE** p = &open_streams; *p; p = &(*p)->next) {
        if (*p == s) {
            *p = s->next;
            return;
        }
    }
}

STREAMCOOKIE* find_stream(FILE* f)
{
    for (STREAMCOOKIE* s = open_streams; s; s = s->next)
        if (s->stream == f) return s;
    return nullptr;
}

ssize_t write_all(int fd, const char* data, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += size_t(w);
    }
    return ssize_t(n);
}

ssize_t binary_read(void* c, char* buf, size_t n)
{
    STREAMCOOKIE* s = static_cast<STREAMCOOKIE*>(c);
    ssize_t r;
    do r = read(s->fd, buf, n);
    while (r < 0 && errno == EINTR);
    return r;
}

ssize_t binary_write(void* c, const char* buf, size_t n)
{
    ssize_t r = write_all(static_cast<STREAMCOOKIE*>(c)->fd, buf, n);
    return r < 0 ? 0 : r;
}

// Moves the unconsumed raw bytes to the front and reads more behind them.
// Returns the number of new bytes, 0 at end of file, -1 on error.
ssize_t refill(STREAMCOOKIE* s)
{
    if (s->head > 0) {
        memmove(s->buffer, s->buffer + s->head, s->tail - s->head);
        s->tail -= s->head;
        s->head = 0;
    }
    ssize_t r;
    do r = read(s->fd, s->buffer + s->tail, s->size - s->tail);
    while (r < 0 && errno == EINTR);
    if (r > 0) s->tail += size_t(r);
    return r;
}

ssize_t text_read(void* c, char* out, size_t n)
{
    STREAMCOOKIE* s = static_cast<STREAMCOOKIE*>(c);
    size_t given = 0;
    while (given < n && !s->at_ctrl_z) {
        if (s->head == s->tail || (s->buffer[s->head] == '\r' && s->head + 1 == s->tail)) {
            ssize_t r = refill(s);
            if (r < 0) return given ? ssize_t(given) : -1;
            if (r == 0 && s->head == s->tail) break;
            if (r == 0) {
                out[given++] = s->buffer[s->head++];  // a lone CR at end of file
                continue;
            }
        }
        char ch = s->buffer[s->head];
        if (ch == CTRL_Z) {
            s->at_ctrl_z = 1;
            break;
        }
        if (ch == '\r' && s->head + 1 < s->tail && s->buffer[s->head + 1] == '\n') {
            s->head++;
            continue;
        }
        out[given++] = ch;
        s->head++;
    }
    return ssize_t(given);
}

// Pushes unread read-ahead back so the descriptor stands at the logical
// raw position.
int drop_read_ahead(STREAMCOOKIE* s)
{
    off_t back = off_t(s->tail - s->head);
    s->head = s->tail = 0;
    s->at_ctrl_z = 0;
    if (back > 0 && lseek(s->fd, -back, SEEK_CUR) < 0) return -1;
    return 0;
}

ssize_t text_write(void* c, const char* buf, size_t n)
{
    STREAMCOOKIE* s = static_cast<STREAMCOOKIE*>(c);
    if (drop_read_ahead(s) != 0) return 0;
    char chunk[1024];
    size_t used = 0;
    for (size_t i = 0; i < n; i++) {
        if (used + 2 > sizeof chunk) {
            if (write_all(s->fd, chunk, used) < 0) return 0;
            used = 0;
        }
        if (buf[i] == '\n') chunk[used++] = '\r';
        chunk[used++] = buf[i];
    }
    if (used && write_all(s->fd, chunk, used) < 0) return 0;
    return ssize_t(n);
}

int cookie_seek(void* c, off64_t* pos, int whence)
{
    STREAMCOOKIE* s = static_cast<STREAMCOOKIE*>(c);
    if (s->text && drop_read_ahead(s) != 0) return -1;
    off_t r = lseek(s->fd, off_t(*pos), whence);
    if (r < 0) return -1;
    *pos = r;
    return 0;
}

int cookie_close(void* c)
{
    STREAMCOOKIE* s = static_cast<STREAMCOOKIE*>(c);
    unlink_stream(s);
    int r = close(s->fd);
    free(s->buffer);
    free(s);
    return r;
}

// Text appended behind a ^Z would be invisible to every reader, so a text
// append first drops a ^Z that ends the file.
// A write-only descriptor is read through a second open of the same file
// (its own description, so the share locks of fd stay untouched).
bool read_last_byte(int fd, off_t end, char* last)
{
    if (pread(fd, last, 1, end - 1) == 1) return true;
    char self[40];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    int rd = open(self, O_RDONLY | O_CLOEXEC);
    if (rd < 0) return false;
    bool ok = pread(rd, last, 1, end - 1) == 1;
    close(rd);
    return ok;
}

// 0, or -1 when a ^Z is there but cannot be removed.
int drop_trailing_ctrl_z(int fd)
{
    off_t end = lseek(fd, 0, SEEK_END);
    char last = 0;
    if (end <= 0 || !read_last_byte(fd, end, &last) || last != CTRL_Z) return 0;
    return ftruncate(fd, end - 1);
}

}  // namespace

FILE* host_open_stream(int fd, const char* mode, int text, size_t buffer_size)
{
    if (buffer_size == 0) buffer_size = DEFAULT_BUFFER;
    if (text && buffer_size < MIN_TEXT_BUFFER) buffer_size = MIN_TEXT_BUFFER;  // room for a CR and what follows it
    STREAMCOOKIE* s = static_cast<STREAMCOOKIE*>(calloc(1, sizeof(STREAMCOOKIE)));
    char* buffer = static_cast<char*>(malloc(buffer_size));
    if (!s || !buffer) {
        free(s);
        free(buffer);
        return nullptr;
    }
    *s = STREAMCOOKIE{fd, text, buffer, buffer_size, 0, 0, 0, nullptr, nullptr};
    if (text && mode[0] == 'a' && drop_trailing_ctrl_z(fd) != 0) {
        free(buffer);
        free(s);
        return nullptr;
    }
    cookie_io_functions_t io{};
    io.read = text ? text_read : binary_read;
    io.write = text ? text_write : binary_write;
    io.seek = cookie_seek;
    io.close = cookie_close;
    char std_mode[4] = {mode[0], 0, 0, 0};
    if (strchr(mode, '+')) std_mode[1] = '+';
    FILE* f = fopencookie(s, std_mode, io);
    if (!f) {
        free(buffer);
        free(s);
        return nullptr;
    }
    if (text)
        setvbuf(f, nullptr, _IONBF, 0);
    else
        setvbuf(f, buffer, _IOFBF, buffer_size);
    s->stream = f;
    s->next = open_streams;
    open_streams = s;
    return f;
}

int host_stream_fd(FILE* f)
{
    STREAMCOOKIE* s = find_stream(f);
    return s ? s->fd : fileno(f);
}

int host_stream_truncate(FILE* f, off_t size)
{
    if (fflush(f) != 0) return -1;
    int fd = host_stream_fd(f);
    if (fd < 0 || ftruncate(fd, size) != 0) return -1;
    return 0;
}
