/*
 * Plays bytes into an in-memory libvterm terminal and gives back what a caller would see:
 * characters, PC colour attributes and the cursor. feed() is the one way in, and the readers ask
 * the emulator for its present state, so they show the effect of what was fed up to that moment.
 * Rows and columns count from 0.
 */
#pragma once
// A real terminal emulator (libvterm) standing in for the caller's ANSI
// terminal. Cells are read back as PC text attributes. The terminal's
// default colours count as light grey on black (attribute 07h), which is
// what the board assumes an ANSI reset gives.

#include <vterm.h>

#include <string>

#include "tests/support/ansi_save_restore.h"

class VtermScreen {
public:
    VtermScreen(int rows = 25, int cols = 80) : rows_(rows), cols_(cols)
    {
        vt_ = vterm_new(rows, cols);
        // With UTF-8 off, a byte of 80h or above is a character by itself and not part of a
        // multibyte sequence.
        vterm_set_utf8(vt_, 0);
        VTermState* st = vterm_obtain_state(vt_);
        vterm_state_set_bold_highbright(st, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~VtermScreen() { vterm_free(vt_); }
    // The destructor frees vt_, so a copy would free the same terminal twice. screen_ belongs to
    // vt_ and needs no free of its own.
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void feed(const std::string& bytes)
    {
        std::string fed = with_dec_save_restore(bytes);
        vterm_input_write(vt_, fed.data(), fed.size());
    }

    char ch(int row, int col) const
    {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        uint32_t c = cell.chars[0];
        // A cell nothing was written to holds 0. Returning a blank for it lets row_text() trim it
        // like a written space.
        return c == 0 ? ' ' : static_cast<char>(c);
    }

    uint8_t attr(int row, int col) const
    {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
        // ANSI has red in bit 0 and blue in bit 2, the PC the other way round: ANSI 1 (red)
        // becomes 4 and ANSI 4 (blue) becomes 1.
        static const uint8_t ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        int fg = 7;
        int bg = 0;
        if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.fg)) fg = cell.fg.indexed.idx;
        if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && VTERM_COLOR_IS_INDEXED(&cell.bg)) bg = cell.bg.indexed.idx;
        // Brightness can show up as the bold attribute or as a colour index of 8 to 15, and both
        // set bit 3. Bold white on blue gives 7 + 8 + 10h = 1Fh.
        bool bright = cell.attrs.bold || fg >= 8;
        uint8_t pc = static_cast<uint8_t>(ANSI_TO_PC[fg & 7] | (bright ? 0x08 : 0) | (ANSI_TO_PC[bg & 7] << 4));
        if (cell.attrs.blink) pc |= 0x80;
        return pc;
    }

    std::string row_text(int row) const
    {
        std::string s;
        for (int c = 0; c < cols_; ++c) s += ch(row, c);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    int cursor_row() const { return cursor().row; }
    int cursor_col() const { return cursor().col; }

private:
    VTermPos cursor() const
    {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }
    int rows_;
    int cols_;
    VTerm* vt_;
    VTermScreen* screen_;
};
