// State shared by the window stack, the emulation and the painter. Not
// part of the library's interface.
#pragma once

#include <cstdint>

#include "platform/screen/window.h"

struct SCREENSTATE {
    int columns;
    int rows;
    uint8_t* paint;  // video memory, or the off-screen page while composing
    uint8_t* page;   // off-screen page (heap), columns x rows cells
    uint8_t backdrop_char;
    uint8_t backdrop_attr;
    WINDOW* top;  // head of the stack = topmost
    int next_id;
    int active;
};

extern SCREENSTATE winscreen;

// Cell address in the current paint target.
inline uint8_t* paint_cell(int column, int row) { return winscreen.paint + (row * winscreen.columns + column) * 2; }

inline uint8_t* buffer_cell(WINDOW* w, int column, int row) { return w->cells + (row * w->buf_cols + column) * 2; }

// The same rectangle clipping for opening and moving a window.
void clip_window_rect(WINDOW* w, int left, int top, int right, int bottom);
// How the windows above w treat the screen cell: COVER_NONE (visible),
// COVER_HIDDEN (covered), or the attribute a shadow gives it.
constexpr int COVER_NONE = -1;
constexpr int COVER_HIDDEN = -2;
int screen_cover_attr(WINDOW* w, int column, int row);

// w is about to be freed: the emulation lets go of it.
void forget_screen_window(const WINDOW* w);

void screen_hide_mouse();
void screen_show_mouse();
void write_window_text(const char* text, WINDOW* w);
