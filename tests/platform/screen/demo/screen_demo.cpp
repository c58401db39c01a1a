// A small console program for terminal tests: draws a fixed scene of
// overlapping framed windows through the window library and the renderer,
// writes what the cell buffer holds to a file, then waits for "q" on
// standard input (or 30 seconds) and restores the terminal.
//
//   screen_demo [--cells FILE]
//
// FILE gets one line per screen row (the cells' characters as UTF-8),
// then one line per row of two hex digits per cell (the attributes), then
// "blink N". It appears complete (written to FILE.tmp, then renamed) only
// after the renderer has drawn the scene.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/context/console_link.h"
#include "platform/screen/cp437.h"
#include "platform/screen/render.h"
#include "platform/screen/video.h"
#include "platform/screen/window.h"

namespace {

void write_text(const char* text, WINDOW* w)
{
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && w->esc_len == 0) win_put_char(w, '\r');
        win_put_char(w, static_cast<uint8_t>(*p));
    }
    win_place_cursor(w);
}

void draw_scene()
{
    win_set_backdrop('\xb0', 0x01);
    int term = win_open(1, 1, 79, 23, 22, 0x1F, 78);
    win_set_title(term, "Terminal", 0x1E);
    win_set_footer(term, "Node 1", 0x1B);
    win_puts(term, "\x1b[1;37;44m Welcome \x1b[0m plain \x1b[31mred\x1b[1;32m green\n");
    win_puts(term, "\x1b[5;33mblink\x1b[0m \x16\x01\x4e"
                   "Avatar\x16\x01\x07 "
                   "\x19\xc4\x10 \x16\x01\x70reverse\x16\x01\x07\n");
    win_puts(term, "CP437: \xc9\xcd\xbb\xba\xc8\xbc \xb0\xb1\xb2\xdb \x82t\xe9 "
                   "\xab\xac \xe0\xe1\xe3 \x9c\x9d \x01\x02\x03\x04\x05\x06\n");
    int panel = win_open(40, 8, 70, 14, 6, 0x4F, 30);
    win_set_title(panel, "Status", 0x4E);
    win_set_attr(panel, 0x4F);
    win_puts(panel, "\x0c");
    win_puts(panel, "\x1b[1;44;37mOnline\x1b[0m callers: 3\n\x1b[33mUp: 12 min");
    win_select(term);
    win_goto_xy(term, 1, 5);
    win_puts(term, "> ");
}

int dump_cells(const char* path)
{
    std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return -1;
    const uint8_t* cells = video_memory();
    int columns = video_columns(), rows = video_rows();
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            char glyph[4];
            int n = cp437_to_utf8(cells[(y * columns + x) * 2], glyph);
            std::fwrite(glyph, 1, static_cast<size_t>(n), f);
        }
        std::fputc('\n', f);
    }
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) std::fprintf(f, "%02X", cells[(y * columns + x) * 2 + 1]);
        std::fputc('\n', f);
    }
    std::fprintf(f, "blink %d\n", video_blink());
    if (std::fclose(f) != 0) return -1;
    return std::rename(tmp.c_str(), path);
}

void end_on_signal(int)
{
    render_end();
    _exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    const char* cells_path = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--cells") == 0 && i + 1 < argc) cells_path = argv[++i];
    std::signal(SIGALRM, end_on_signal);
    std::signal(SIGTERM, end_on_signal);
    std::signal(SIGHUP, end_on_signal);
    alarm(30);
    CONSOLELINK console = CONSOLELINK_ABSENT;  // no mouse, no keys: only the writer
    console.write_local_text = write_text;
    install_console_link(console);
    win_init_screen(0);
    draw_scene();
    render_screen();
    if (cells_path && dump_cells(cells_path) != 0) {
        render_end();
        std::perror("screen_demo: cells file");
        return 1;
    }
    char c;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != 'q') {}
    win_close_all();
    render_end();
    return 0;
}
