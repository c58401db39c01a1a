/*
 * Draws the screen of the installation checks from built-in letter bitmaps. banner_row turns one
 * pixel row of the text into blocks and blanks, show_check_banner prints the eight rows with a
 * heading below, and show_check_name then reuses one row for each item checked.
 */
#include <cstdint>
#include <cstring>

#include "platform/terminal/terminal.h"
#include "session/checks/check_banner.h"

namespace {

// 8x8 cells of the letters of the banner, top row first, bit 7 leftmost.
struct GLYPH {
    char letter;
    uint8_t rows[8];
};

const GLYPH GLYPHS[] = {
    {'V', {0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x6C, 0x38, 0x00}}, {'e', {0x00, 0x00, 0x78, 0xCC, 0xFC, 0xC0, 0x78, 0x00}},
    {'l', {0x70, 0x30, 0x30, 0x30, 0x30, 0x30, 0x78, 0x00}}, {'n', {0x00, 0x00, 0xF8, 0xCC, 0xCC, 0xCC, 0xCC, 0x00}},
    {'o', {0x00, 0x00, 0x78, 0xCC, 0xCC, 0xCC, 0x78, 0x00}}, {'r', {0x00, 0x00, 0xDC, 0x76, 0x66, 0x60, 0xF0, 0x00}},
    {'B', {0xFC, 0x66, 0x66, 0x7C, 0x66, 0x66, 0xFC, 0x00}}, {'S', {0x78, 0xCC, 0xE0, 0x70, 0x1C, 0xCC, 0x78, 0x00}},
};

uint8_t glyph_row(char letter, int row)
{
    for (const GLYPH& g : GLYPHS)
        if (g.letter == letter) return g.rows[row];
    // A character without a bitmap, such as the space in the banner text, becomes eight blanks.
    return 0;
}

}  // namespace

void banner_row(int row, char* out)
{
    // Ten characters of eight cells fill the 80 columns exactly; a longer text would overrun the
    // caller's buffer.
    static const char BANNER_TEXT[] = "Velnor BBS";
    int n = 0;
    for (int i = 0; BANNER_TEXT[i]; i++) {
        uint8_t bits = glyph_row(BANNER_TEXT[i], row);
        // Bit 7 comes first: 0xC6 gives two blocks, three blanks, two blocks and one blank.
        for (int b = 7; b >= 0; b--) out[n++] = (bits >> b) & 1 ? char(0xDB) : ' ';
    }
    out[n] = '\0';
}

void show_check_banner()
{
    out_printf("\x1b[45;33;1m\x1b[2J");
    for (int row = 0; row < 8; row++) {
        char line[BANNER_COLUMNS + 1];
        banner_row(row, line);
        goto_xy(1, unsigned(row + 1));
        out_printf("%s", line);
    }
    goto_xy(1, 11);
    set_attr(0x5F);
    out_printf("Checking Filename:\n");
    set_attr(0x70);
    clear_eol();
}

void show_check_name(const char* name)
{
    goto_xy(1, 12);
    out_printf("%s - ", name);
    // Removes what is left of a longer name or result from the previous check.
    clear_eol();
}
