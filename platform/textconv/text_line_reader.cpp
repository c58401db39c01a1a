// read_text_line: one line of a stored text into a growing heap buffer,
// never cutting a colour code apart.
//
// The buffer starts at 240 bytes and grows by 80 whenever fewer than two
// bytes are free before a store, so a colour code and the terminator
// always fit. The one byte read ahead (after a CR, or a NUL or ^Z that
// ends a line) is pushed back, so the stream stands exactly behind what
// was consumed.
#include "platform/textconv/textconv.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t LINE_START = 240;
constexpr size_t LINE_GROW = 80;

struct LINEBUF {
    char* p;
    size_t size;
    size_t used;
};

void end_of_text(char** line, LINEBUF& b)
{
    free(b.p);
    *line = nullptr;
}

bool store_byte(LINEBUF& b, int c)
{
    if (b.size - b.used < 2) {
        char* nb = static_cast<char*>(realloc(b.p, b.size + LINE_GROW));
        if (nb == nullptr) return false;
        memset(nb + b.size, 0, LINE_GROW);
        b.p = nb;
        b.size += LINE_GROW;
    }
    b.p[b.used++] = static_cast<char>(c);
    b.p[b.used] = '\0';
    return true;
}

}  // namespace

void read_text_line(char** line, FILE* stream)
{
    if (line == nullptr) return;
    LINEBUF b{static_cast<char*>(realloc(*line, LINE_START)), LINE_START, 0};
    if (b.p == nullptr) {
        free(*line);
        *line = nullptr;
        return;
    }
    memset(b.p, 0, b.size);
    *line = b.p;
    if (stream == nullptr) {
        end_of_text(line, b);
        return;
    }
    for (;;) {
        int c = getc(stream);
        if (c == EOF) {
            if (b.used == 0)
                end_of_text(line, b);
            else
                *line = b.p;
            return;
        }
        if (c == '\n') break;
        if (c == '\r') {
            int next = getc(stream);
            if (next != '\n' && next != EOF) ungetc(next, stream);
            break;
        }
        if (c == 0 || c == 0x1A) {
            ungetc(c, stream);
            if (b.used == 0) {
                end_of_text(line, b);
                return;
            }
            break;
        }
        if (!store_byte(b, c)) {
            end_of_text(line, b);
            return;
        }
        if (c == COLOR_CODE) {
            int attr = getc(stream);
            if (attr == EOF) continue;  // a lone lead-in at the very end
            if (!store_byte(b, attr)) {
                end_of_text(line, b);
                return;
            }
        }
    }
    *line = b.p;
}
