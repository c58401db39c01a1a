// A window's emulation state and the screen, as the screen tests compare
// them: cells, screen, cursor, view, colour, flags and unfinished sequence.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen/video.h"
#include "platform/screen/window.h"

// Takes a snapshot of a window and the whole screen, so that two moments or two windows can be
// compared field by field. window_state copies the buffers into vectors, so later output does not
// alter a snapshot, and expect_same_state reports each differing field.
struct WindowState {
    std::vector<uint8_t> screen;
    std::vector<uint8_t> cells;
    int cur_x, cur_y, view_x, view_y, attr, flags, esc_len;
    std::string held;
};

inline WindowState window_state(WINDOW* w)
{
    WindowState s;
    const uint8_t* v = video_memory();
    // Two bytes per cell, character and attribute: an 80x25 screen gives 4000 bytes.
    s.screen.assign(v, v + video_columns() * video_rows() * 2);
    s.cells.assign(w->cells, w->cells + w->buf_rows * w->buf_cols * 2);
    s.cur_x = w->cur_x;
    s.cur_y = w->cur_y;
    s.view_x = w->view_x;
    s.view_y = w->view_y;
    s.attr = w->attr;
    s.flags = w->flags;
    s.esc_len = w->esc_len;
    // A negative length is taken as zero, since it would become a huge size_t.
    s.held.assign(reinterpret_cast<const char*>(w->esc_buf), static_cast<size_t>(w->esc_len > 0 ? w->esc_len : 0));
    return s;
}

inline void expect_same_state(const WindowState& a, const WindowState& b, const std::string& where)
{
    EXPECT_EQ(a.screen, b.screen) << where;
    EXPECT_EQ(a.cells, b.cells) << where;
    EXPECT_EQ(a.cur_x, b.cur_x) << where;
    EXPECT_EQ(a.cur_y, b.cur_y) << where;
    EXPECT_EQ(a.view_x, b.view_x) << where;
    EXPECT_EQ(a.view_y, b.view_y) << where;
    EXPECT_EQ(a.attr, b.attr) << where;
    EXPECT_EQ(a.flags, b.flags) << where;
    EXPECT_EQ(a.esc_len, b.esc_len) << where;
    EXPECT_EQ(a.held, b.held) << where;
}
