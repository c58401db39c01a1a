/*
 * Holds the text screen as file-level state behind plain accessors; a mode or size change sets the
 * dimensions first, then blanks the cells and homes the cursor.
 */
#include "platform/screen/video.h"

#include <cstring>

namespace {

// Rows are packed at the current width, not the maximum: at 80 columns, cell (2, 1) starts at byte
// (80 + 2) * 2 = 164.
uint8_t cells[VIDEO_MAX_COLUMNS * VIDEO_MAX_ROWS * 2];
int columns = 80;
int rows = 25;
int mode = 3;
int cursor_column = 0;
int cursor_row = 0;
int blink = 1;

void clear_screen()
{
    for (int i = 0; i < columns * rows; ++i) {
        cells[i * 2] = ' ';
        cells[i * 2 + 1] = 7;
    }
    cursor_column = 0;
    cursor_row = 0;
}

// Blanks the cells during static initialisation; zeroed storage would hold character 0, attribute
// 0.
struct SCREENINIT {
    SCREENINIT() { clear_screen(); }
} screen_init;

}  // namespace

uint8_t* video_memory() { return cells; }
int video_columns() { return columns; }
int video_rows() { return rows; }
int video_mode() { return mode; }

void video_set_mode(int new_mode)
{
    mode = new_mode;
    columns = (new_mode == 0 || new_mode == 1) ? 40 : 80;
    rows = new_mode == -1 ? 50 : 25;
    clear_screen();
}

int video_set_size(int new_columns, int new_rows)
{
    // Checked before any assignment, so a refused size leaves screen and cursor untouched.
    if (new_columns < 40 || new_columns > VIDEO_MAX_COLUMNS || new_rows < 25 || new_rows > VIDEO_MAX_ROWS) return -1;
    columns = new_columns;
    rows = new_rows;
    clear_screen();
    return 0;
}

void video_set_cursor(int column, int row)
{
    // Stored unclamped; the renderer skips positions outside the terminal.
    cursor_column = column;
    cursor_row = row;
}

int video_cursor_column() { return cursor_column; }
int video_cursor_row() { return cursor_row; }

void video_set_blink(int on) { blink = on ? 1 : 0; }
int video_blink() { return blink; }
