#include "platform/screen/video.h"

#include <cstring>

namespace {

uint8_t g_cells[VIDEO_MAX_COLUMNS * VIDEO_MAX_ROWS * 2];
int g_columns = 80;
int g_rows = 25;
int g_mode = 3;
int g_cursor_column = 0;
int g_cursor_row = 0;
int g_blink = 1;

void clear_screen()
{
    for (int i = 0; i < g_columns * g_rows; ++i) {
        g_cells[i * 2] = ' ';
        g_cells[i * 2 + 1] = 7;
    }
    g_cursor_column = 0;
    g_cursor_row = 0;
}

struct ScreenInit {
    ScreenInit() { clear_screen(); }
} g_screen_init;

}  // namespace

uint8_t* video_memory() { return g_cells; }
int video_columns() { return g_columns; }
int video_rows() { return g_rows; }
int video_mode() { return g_mode; }

void video_set_mode(int mode)
{
    g_mode = mode;
    g_columns = (mode == 0 || mode == 1) ? 40 : 80;
    g_rows = mode == -1 ? 50 : 25;
    clear_screen();
}

int video_set_size(int columns, int rows)
{
    if (columns < 40 || columns > VIDEO_MAX_COLUMNS || rows < 25 || rows > VIDEO_MAX_ROWS) return -1;
    g_columns = columns;
    g_rows = rows;
    clear_screen();
    return 0;
}

void video_set_cursor(int column, int row)
{
    g_cursor_column = column;
    g_cursor_row = row;
}

int video_cursor_column() { return g_cursor_column; }
int video_cursor_row() { return g_cursor_row; }

void video_set_blink(int on) { g_blink = on ? 1 : 0; }
int video_blink() { return g_blink; }
