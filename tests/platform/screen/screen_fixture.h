// Common set-up of the screen tests: a headless 80x25 screen, the window
// library reset, and a local writer standing in for the output engine's.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/context/console_link.h"
#include "platform/context/session_link.h"
#include "platform/screen/render.h"
#include "platform/screen/video.h"
#include "platform/screen/window.h"

// Feeds the text byte by byte and places the cursor once at the end; "a\nb" reaches win_put_char
// as a, CR, LF, b.
inline void fixture_write_text(const char* text, WINDOW* w)
{
    for (const char* p = text; *p; ++p) {
        // A non-zero esc_len means a sequence is still held, and an added CR would land inside it.
        if (*p == '\n' && w->esc_len == 0) win_put_char(w, '\r');
        win_put_char(w, static_cast<uint8_t>(*p));
    }
    win_place_cursor(w);
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        render_set_headless(1);
        video_set_mode(3);
        // Starting from the absent link leaves local writing as the only member the tests supply.
        CONSOLELINK console = CONSOLELINK_ABSENT;
        console.write_local_text = fixture_write_text;
        install_console_link(console);
        install_session_link(SESSIONLINK_ABSENT);
        win_init_screen(0);
        win_close_all();
        win_set_backdrop(' ', 7);
    }
    void TearDown() override
    {
        win_close_all();
        install_console_link(CONSOLELINK_ABSENT);
        install_session_link(SESSIONLINK_ABSENT);
    }
    // The session's answer to one of its members, the others absent.
    static void use_session(void (*change)(SESSIONLINK&))
    {
        // Each call starts from the absent link again, so a second call drops what the first one
        // set.
        SESSIONLINK link = SESSIONLINK_ABSENT;
        change(link);
        install_session_link(link);
    }

    // A cell is two bytes, character then attribute: at 80 columns, column 3 of row 2 is at (2 *
    // 80 + 3) * 2 = 326, its attribute at 327.
    static uint8_t screen_char(int column, int row) { return video_memory()[(row * video_columns() + column) * 2]; }
    static uint8_t screen_attr(int column, int row) { return video_memory()[(row * video_columns() + column) * 2 + 1]; }
    // Characters of a screen row from column, count cells.
    static std::string screen_text(int column, int row, int count)
    {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>(screen_char(column + i, row));
        return s;
    }
    // Indexed by the buffer's own width, not the screen's, so it also reads cells outside the
    // view.
    static uint8_t cell_char(WINDOW* w, int column, int row) { return w->cells[(row * w->buf_cols + column) * 2]; }
    static uint8_t cell_attr(WINDOW* w, int column, int row) { return w->cells[(row * w->buf_cols + column) * 2 + 1]; }
    static std::string cell_text(WINDOW* w, int column, int row, int count)
    {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>(cell_char(w, column + i, row));
        return s;
    }
    // Sends the bytes unchanged: unlike fixture_write_text, no CR before an LF and no cursor
    // placement afterwards.
    static void feed(WINDOW* w, const std::string& bytes)
    {
        for (char c : bytes) win_put_char(w, static_cast<uint8_t>(c));
    }
};
