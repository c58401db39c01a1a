// The host's stand-in for PC text-mode video memory and the parts of the
// video BIOS the console uses: a cell buffer of {CP437 character,
// attribute} pairs, the screen size, the video mode, the hardware cursor
// and the blink toggle. Nothing here draws on the host terminal; the
// renderer (render.h) reads these cells.
#pragma once

#include <cstdint>

constexpr int VIDEO_MAX_COLUMNS = 256;
constexpr int VIDEO_MAX_ROWS = 128;

// Cells of the visible screen: video_columns() x video_rows() x 2 bytes.
uint8_t* video_memory();
int video_columns();
int video_rows();

// BIOS video mode (3 = 80x25 colour, 7 = monochrome, 0/1 = 40x25, 2 =
// 80x25); -1 chooses 80 columns x 50 rows. Setting a mode clears the
// screen to blanks of attribute 7, as the BIOS mode set does.
void video_set_mode(int mode);
int video_mode();
// A larger text screen than the mode gives (a host setting); clears it.
// Returns -1 when the size is out of range (nothing changed).
int video_set_size(int columns, int rows);

void video_set_cursor(int column, int row);
int video_cursor_column();
int video_cursor_row();

// The blink toggle: 1 = attribute bit 7 blinks, 0 = it selects a bright
// background.
void video_set_blink(int on);
int video_blink();
