#include "platform/screen/render.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/screen/cp437.h"
#include "platform/screen/video.h"

namespace {

// PC colour number to ANSI colour number (and back: the map is its own
// inverse).
constexpr int PC_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A frame never needs more than this: every cell with a cursor move, a
// full SGR and a 3-byte glyph.
constexpr size_t FRAME_CAP = VIDEO_MAX_COLUMNS * VIDEO_MAX_ROWS * 40 + 64;

struct RENDERSTATE {
    int fd = -1;
    int headless_setting = 0;
    int alt_screen = 0;
    int valid = 0;  // shown[] matches the terminal
    int shown_columns = 0;
    int shown_rows = 0;
    int shown_blink = 1;
    int shown_cursor_column = -1;
    int shown_cursor_row = -1;
    int term_columns = VIDEO_MAX_COLUMNS;
    int term_rows = VIDEO_MAX_ROWS;
    size_t last_bytes = 0;
    int64_t last_frame_ms = 0;
    int framed = 0;   // last_frame_ms holds the time of a frame
    int pending = 0;  // a paced frame was left out since the last frame
    uint8_t shown[VIDEO_MAX_COLUMNS * VIDEO_MAX_ROWS * 2];
};

int64_t monotonic_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t (*render_clock)() = monotonic_ms;

void (*before_frame)() = nullptr;

RENDERSTATE render;
char frame[FRAME_CAP];

struct FRAME {
    size_t len = 0;
    int at_column = -1;  // where the terminal's cursor is while drawing
    int at_row = -1;
    int sgr = -1;  // attribute the terminal is set to; -1 unknown

    void put(const char* s, size_t n)
    {
        if (len + n <= FRAME_CAP) {
            std::memcpy(frame + len, s, n);
            len += n;
        }
    }
    void puts(const char* s) { put(s, std::strlen(s)); }
};

int write_all(int fd, const char* data, size_t len)
{
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return -1;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

void read_terminal_size()
{
    struct winsize ws {};
    if (render.fd >= 0 && ioctl(render.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        render.term_columns = ws.ws_col;
        render.term_rows = ws.ws_row;
    } else {
        render.term_columns = VIDEO_MAX_COLUMNS;
        render.term_rows = VIDEO_MAX_ROWS;
    }
}

// A positive number in decimal at buf; returns its digits.
size_t put_decimal(char* buf, int value)
{
    char digits[12];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (size_t i = 0; i < n; ++i) buf[i] = digits[n - 1 - i];
    return n;
}

// Written by hand, as the colour sequences are: a frame moves the cursor
// at every gap in what changed.
void move_to(FRAME& f, int column, int row)
{
    if (f.at_column == column && f.at_row == row) return;
    char buf[32];
    size_t n = 0;
    buf[n++] = '\x1b';
    buf[n++] = '[';
    n += put_decimal(buf + n, row + 1);
    buf[n++] = ';';
    n += put_decimal(buf + n, column + 1);
    buf[n++] = 'H';
    f.put(buf, n);
    f.at_column = column;
    f.at_row = row;
}

void set_sgr(FRAME& f, uint8_t attr, int blink)
{
    if (f.sgr == attr) return;
    // Written by hand: a frame of coloured text changes colour every few
    // cells. ESC [ 0 ; fg ; bg [;5] m, fg 30-37 or 90-97, bg 40-47 or
    // 100-107 (bright background when bit 7 does not blink).
    char buf[16];
    size_t n = 0;
    for (char c : {'\x1b', '[', '0', ';'}) buf[n++] = c;
    buf[n++] = (attr & 0x08) ? '9' : '3';
    buf[n++] = static_cast<char>('0' + PC_TO_ANSI[attr & 7]);
    buf[n++] = ';';
    if (!blink && (attr & 0x80)) {
        buf[n++] = '1';
        buf[n++] = '0';
    } else {
        buf[n++] = '4';
    }
    buf[n++] = static_cast<char>('0' + PC_TO_ANSI[(attr >> 4) & 7]);
    if (blink && (attr & 0x80)) {
        buf[n++] = ';';
        buf[n++] = '5';
    }
    buf[n++] = 'm';
    f.put(buf, n);
    f.sgr = attr;
}

void draw_cell(FRAME& f, int column, int row, const uint8_t* cell, int blink)
{
    move_to(f, column, row);
    set_sgr(f, cell[1], blink);
    // CP437's printable ASCII is ASCII.
    if (cell[0] >= 0x20 && cell[0] < 0x7F && f.len < FRAME_CAP) {
        frame[f.len++] = static_cast<char>(cell[0]);
    } else {
        char glyph[4];
        int n = cp437_to_utf8(cell[0], glyph);
        f.put(glyph, static_cast<size_t>(n));
    }
    // The terminal holds the cursor on its last column after a glyph there.
    f.at_column = column + 1 < render.term_columns ? column + 1 : -1;
}

void draw_cells(FRAME& f)
{
    const uint8_t* cells = video_memory();
    int columns = video_columns();
    int rows = video_rows();
    int blink = video_blink();
    int draw_columns = columns < render.term_columns ? columns : render.term_columns;
    int draw_rows = rows < render.term_rows ? rows : render.term_rows;
    for (int y = 0; y < draw_rows; ++y) {
        const uint8_t* row = cells + y * columns * 2;
        uint8_t* shown = render.shown + y * columns * 2;
        for (int x = 0; x < draw_columns; ++x) {
            if (render.valid && row[x * 2] == shown[x * 2] && row[x * 2 + 1] == shown[x * 2 + 1]) continue;
            draw_cell(f, x, y, row + x * 2, blink);
            shown[x * 2] = row[x * 2];
            shown[x * 2 + 1] = row[x * 2 + 1];
        }
    }
}

void start_frame(FRAME& f)
{
    if (render.valid && (render.shown_columns != video_columns() || render.shown_rows != video_rows() ||
                         render.shown_blink != video_blink()))
        render.valid = 0;
    if (!render.valid) {
        read_terminal_size();
        f.puts("\x1b[0m\x1b[2J");
        render.shown_columns = video_columns();
        render.shown_rows = video_rows();
        render.shown_blink = video_blink();
        render.shown_cursor_column = -1;
    }
}

void place_cursor(FRAME& f)
{
    int column = video_cursor_column();
    int row = video_cursor_row();
    bool inside = column >= 0 && row >= 0 && column < render.term_columns && row < render.term_rows;
    if (!inside) return;
    if (f.len == 0 && column == render.shown_cursor_column && row == render.shown_cursor_row) return;
    f.at_column = -1;
    move_to(f, column, row);
    render.shown_cursor_column = column;
    render.shown_cursor_row = row;
}

}  // namespace

void render_set_headless(int headless) { render.headless_setting = headless; }

int render_begin()
{
    if (render.fd >= 0) return 1;
    const char* env = std::getenv("VELNOR_HEADLESS");
    bool env_headless = env && *env && std::strcmp(env, "0") != 0;
    if (render.headless_setting || env_headless || !isatty(STDOUT_FILENO)) return 0;
    render_attach(STDOUT_FILENO);
    render.alt_screen = 1;
    static bool exit_hooked = false;
    if (!exit_hooked) {
        // A program that ends without render_end still gets its screen back.
        std::atexit(render_end);
        exit_hooked = true;
    }
    static const char ENTER[] = "\x1b[?1049h\x1b[?7l";
    if (write_all(render.fd, ENTER, sizeof ENTER - 1) != 0) render_end();
    return render_active();
}

void render_attach(int fd)
{
    render.fd = fd;
    render.valid = 0;
}

namespace {
const char PLAIN[] = "\x1b[0m\x1b[?25h";
const char LEAVE[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
}  // namespace

const char* render_restore_text() { return LEAVE; }

void render_end()
{
    if (render.fd < 0) return;
    // Best effort: on the way out there is nobody left to tell.
    if (render.alt_screen)
        write_all(render.fd, LEAVE, sizeof LEAVE - 1);
    else
        write_all(render.fd, PLAIN, sizeof PLAIN - 1);
    render.fd = -1;
    render.alt_screen = 0;
    render.valid = 0;
}

int render_active() { return render.fd >= 0 ? 1 : 0; }

void render_screen()
{
    render.last_bytes = 0;
    if (render.fd < 0) return;
    if (before_frame) before_frame();
    render.last_frame_ms = render_clock();
    render.framed = 1;
    render.pending = 0;
    FRAME f;
    start_frame(f);
    draw_cells(f);
    render.valid = 1;
    place_cursor(f);
    if (f.len == 0) return;
    if (write_all(render.fd, frame, f.len) != 0) {
        // The terminal went away: carry on headless with the same cells.
        render.fd = -1;
        render.alt_screen = 0;
        render.valid = 0;
        return;
    }
    render.last_bytes = f.len;
}

void render_screen_paced()
{
    if (render.fd < 0) return;
    if (render.valid && render.framed && render_clock() - render.last_frame_ms < RENDER_PACE_MS) {
        render.last_bytes = 0;
        render.pending = 1;
        return;
    }
    render_screen();
}

void render_pending_frame()
{
    if (render.pending) render_screen();
}

void render_set_frame_hook(void (*hook)()) { before_frame = hook; }

void render_set_clock(int64_t (*now_ms)())
{
    render_clock = now_ms ? now_ms : monotonic_ms;
    render.framed = 0;
}

void render_invalidate() { render.valid = 0; }

size_t render_last_frame_bytes() { return render.last_bytes; }
