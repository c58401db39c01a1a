// The terminal emulation of a window: ANSI and Avatar sequences land in the
// window's cells as a caller's terminal would show them.
#include "tests/platform/screen/screen_fixture.h"
#include "tests/support/printed_case.h"

namespace {

// Gives each test a fresh 80 x 25 window that fills the screen, so a cell and the screen position
// showing it have the same coordinates. Tests feed bytes to w and then inspect its cells, cursor
// and attribute, or the screen itself.
class EmulationTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        id = win_open(0, 0, 80, 25, 25, 0, 80);
        ASSERT_EQ(id, 0);
        w = win_find(id);
        win_select(id);
    }
    int id = -1;
    WINDOW* w = nullptr;
};

TEST_F(EmulationTest, PlainTextGoesToCellsAndScreen)
{
    feed(w, "Hello");
    EXPECT_EQ(cell_text(w, 0, 0, 5), "Hello");
    // The window was opened with attribute 0, and its text comes out in the default attribute 3.
    EXPECT_EQ(cell_attr(w, 0, 0), 3);
    EXPECT_EQ(screen_text(0, 0, 5), "Hello");
    EXPECT_EQ(w->cur_x, 5);
}

// One byte sequence and the cursor position it must end at. x and y count from 0, while the
// sequences give row then column, counted from 1. The bytes are a C string, so they cannot contain
// a zero byte.
struct CursorCase {
    const char* name;
    const char* bytes;
    int x, y;
};

// GoogleTest finds this by argument type, so it must stay in the type's namespace.
void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class CursorMoves : public EmulationTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorMoves, EndsWhereTheSequenceSays)
{
    feed(w, GetParam().bytes);
    EXPECT_EQ(w->cur_x, GetParam().x) << GetParam().name;
    EXPECT_EQ(w->cur_y, GetParam().y) << GetParam().name;
}

// ESC[5;10H means row 5, column 10, hence x 9, y 4; a row of 0 counts as 1. A tab goes from column
// 2 to 8, but from 78 the next stop would be 80, outside the window, so the cursor stays. A line
// feed alone keeps the column. The last case starts at x 9, y 4 and goes up one, right two, down
// two and left one, ending at x 10, y 5.
INSTANTIATE_TEST_SUITE_P(
    Ansi, CursorMoves,
    ::testing::Values(
        CursorCase{"position", "\x1b[5;10H", 9, 4}, CursorCase{"position f", "\x1b[3;4f", 3, 2},
        CursorCase{"home default", "abc\x1b[H", 0, 0}, CursorCase{"clamped", "\x1b[99;99H", 79, 24},
        CursorCase{"huge clamped", "\x1b[99999999999999;88888888888888H", 79, 24},
        CursorCase{"zero row", "\x1b[0;5H", 4, 0}, CursorCase{"down default", "\x1b[B", 0, 1},
        CursorCase{"down 3 right 7", "\x1b[3B\x1b[7C", 7, 3}, CursorCase{"up stops at 0", "\x1b[2B\x1b[9A", 0, 0},
        CursorCase{"left stops at 0", "ab\x1b[20D", 0, 0}, CursorCase{"right stops at last", "\x1b[200C", 79, 0},
        CursorCase{"zero moves nothing", "\x1b[5;5H\x1b[0A\x1b[0D", 4, 4},
        CursorCase{"save restore", "\x1b[4;6H\x1b[s\x1b[H\x1b[u", 5, 3}, CursorCase{"tab", "ab\t", 8, 0},
        CursorCase{"tab at end stays", "\x1b[1;79H\t", 78, 0}, CursorCase{"backspace", "abc\b\b", 1, 0},
        CursorCase{"cr lf keeps column on lf", "abc\n", 3, 1}, CursorCase{"avatar goto", "\x16\x08\x05\x0a", 9, 4},
        CursorCase{"avatar up down left right", "\x16\x08\x05\x0a\x16\x03\x16\x06\x16\x06\x16\x04\x16\x04\x16\x05", 10,
                   5}));

TEST_F(EmulationTest, ClearScreenKeepsColourFormFeedResetsIt)
{
    feed(w, "\x1b[1;33;44mtext\x1b[2J");
    // Bold yellow on blue is 0Eh in the low half and 1 in the high half. ESC[2J also homes the
    // cursor and blanks with the current attribute.
    EXPECT_EQ(w->attr, 0x1E);
    EXPECT_EQ(w->cur_x, 0);
    EXPECT_EQ(cell_char(w, 0, 0), ' ');
    EXPECT_EQ(cell_attr(w, 0, 0), 0x1E);
    EXPECT_EQ(screen_attr(40, 20), 0x1E);
    feed(w, "x\x0c");
    // Form feed returns to the default attribute first, so the blanks carry 3 instead of 1Eh.
    EXPECT_EQ(w->attr, 3);
    EXPECT_EQ(cell_attr(w, 10, 10), 3);
    EXPECT_EQ(screen_attr(10, 10), 3);
}

// A starting attribute, the bytes fed, and the attribute that must result. The start matters
// because several codes change only part of it.
struct ColourCase {
    uint8_t start;
    const char* bytes;
    uint8_t attr;
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << "from ";
    print_byte(c.start, os);
    *os << " ";
    print_text(c.bytes, os);
    *os << " gives ";
    print_byte(c.attr, os);
}

class Colours : public EmulationTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(Colours, SetTheAttribute)
{
    w->attr = GetParam().start;
    feed(w, GetParam().bytes);
    // Skipping the first byte, ESC or ^V, keeps that control character out of the failure message.
    EXPECT_EQ(w->attr, GetParam().attr) << GetParam().bytes + 1;
}

// ANSI and PC attributes number colours differently: ANSI red is 1 and PC red is 4, so 1;31 gives
// 4 + 8 = 0Ch. Cyan on magenta with bold and blink is 3 + 8 + 50h + 80h = DBh. Reverse swaps the
// two colours and drops brightness, so 1Fh becomes 71h. Unknown codes such as 99 and 300 change
// nothing. ^V^A masks the blink bit, turning 9Eh into 1Eh, and ^V^B sets it.
INSTANTIATE_TEST_SUITE_P(Ansi, Colours,
                         ::testing::Values(ColourCase{0x1F, "\x1b[7m", 0x71}, ColourCase{0x1F, "\x1b[8m", 0x00},
                                           ColourCase{0x1F, "\x1b[m", 0x07}, ColourCase{0x1F, "\x1b[0m", 0x07},
                                           ColourCase{0x07, "\x1b[1;31m", 0x0C}, ColourCase{0x07, "\x1b[34;42m", 0x21},
                                           ColourCase{0x0F, "\x1b[2m", 0x07}, ColourCase{0x07, "\x1b[5m", 0x87},
                                           ColourCase{0x07, "\x1b[36;45;1;5m", 0xDB},
                                           ColourCase{0x07, "\x1b[4;99;300m", 0x07},
                                           ColourCase{0x03, "\x16\x01\x1e", 0x1E},
                                           ColourCase{0x03, "\x16\x01\x9e", 0x1E},
                                           ColourCase{0x03, "\x16\x01\x1e\x16\x02", 0x9E}));

TEST_F(EmulationTest, UnknownFinalShowsTheWholeSequence)
{
    // The final "h" is not supported, so the held bytes are written out as text, ESC included, and
    // the sequence buffer is empty again.
    feed(w, "\x1b[?7h");
    EXPECT_EQ(cell_text(w, 0, 0, 5), std::string("\x1b[?7h"));
    EXPECT_EQ(w->esc_len, 0);
    feed(w, "\x1bx");
    EXPECT_EQ(cell_text(w, 5, 0, 2), std::string("\x1bx"));
}

TEST_F(EmulationTest, DeleteLinesPullsTheRestUp)
{
    for (int r = 0; r < 8; ++r) {
        char line[16];
        std::snprintf(line, sizeof line, "\x1b[%d;1Hrow%d", r + 1, r);
        feed(w, line);
    }
    // The cursor is on row 4, index 3. Removing two lines there drops row3 and row4, so row5 lands
    // at index 3, row7 at index 5, and the rows below become blank.
    feed(w, "\x1b[4;1H\x1b[2M");
    EXPECT_EQ(cell_text(w, 0, 2, 4), "row2");
    EXPECT_EQ(cell_text(w, 0, 3, 4), "row5");
    EXPECT_EQ(cell_text(w, 0, 5, 4), "row7");
    EXPECT_EQ(cell_text(w, 0, 6, 4), "    ");
    EXPECT_EQ(screen_text(0, 3, 4), "row5");
}

TEST_F(EmulationTest, InsertLinesPushesDownAndZeroBlanksToBottom)
{
    // The insertion happens at row 2, so "b" and "c" each move down one row and "a" stays.
    feed(w, "\x1b[1;1Ha\x1b[2;1Hb\x1b[3;1Hc\x1b[2;1H\x1b[L");
    EXPECT_EQ(cell_char(w, 0, 1), ' ');
    EXPECT_EQ(cell_char(w, 0, 2), 'b');
    EXPECT_EQ(cell_char(w, 0, 3), 'c');
    // A count of 0 inserts nothing but blanks from the cursor's row to the bottom, which removes
    // the "c" at index 3 and leaves "a" above.
    feed(w, "\x1b[3;1H\x1b[0L");
    EXPECT_EQ(cell_char(w, 0, 0), 'a');
    EXPECT_EQ(cell_char(w, 0, 3), ' ');
}

TEST_F(EmulationTest, InsertAndDeleteCharacters)
{
    // Column 3 is index 2, so the two blanks go in front of "c".
    feed(w, "abcdef\x1b[1;3H\x1b[2@");
    EXPECT_EQ(cell_text(w, 0, 0, 8), "ab  cdef");
    // From index 1 this removes "b" and the two blanks just inserted.
    feed(w, "\x1b[1;2H\x1b[3P");
    EXPECT_EQ(cell_text(w, 0, 0, 6), "acdef ");
    // A count beyond the line's end is limited to the rest of the line.
    feed(w, "\x1b[1;3H\x1b[200P");
    EXPECT_EQ(cell_text(w, 0, 0, 6), "ac    ");
}

TEST_F(EmulationTest, EraseLineAndPartialScreen)
{
    // ESC[K erases from the cursor, index 4, to the end of that line only.
    feed(w, "0123456789\r\n0123456789\x1b[1;5H\x1b[K");
    EXPECT_EQ(cell_text(w, 0, 0, 10), "0123      ");
    EXPECT_EQ(cell_text(w, 0, 1, 10), "0123456789");
    // ESC[1J erases from the top through the cursor's own cell, so indexes 0 to 3 of the second
    // row go and "4" remains.
    feed(w, "\x1b[2;4H\x1b[1J");
    EXPECT_EQ(cell_text(w, 0, 0, 4), "    ");
    EXPECT_EQ(cell_text(w, 0, 1, 10), "    456789");
    feed(w, "\x1b[2;8H\x1b[J");
    EXPECT_EQ(cell_text(w, 0, 1, 10), "    456   ");
}

TEST_F(EmulationTest, ShortRepeat)
{
    // The length is given because the count byte is zero and would end a C string early. Zero
    // repeats write nothing.
    feed(w, std::string("\x19x\x00", 3));
    EXPECT_EQ(w->cur_x, 0);
    feed(w, "\x19x\x05");
    EXPECT_EQ(cell_text(w, 0, 0, 6), "xxxxx ");
    // The repeated character is written as a glyph, so an ESC here does not begin a new sequence.
    feed(w, "\x19\x1b\x02");
    EXPECT_EQ(cell_text(w, 5, 0, 2), "\x1b\x1b");
    EXPECT_EQ(w->esc_len, 0);
}

TEST_F(EmulationTest, AvatarInsertModeUntilNextCommand)
{
    feed(w, "abc\x16\x08\x01\x02\x16\x09XY");
    EXPECT_EQ(cell_text(w, 0, 0, 5), "aXYbc");
    // Moving right ends insert mode and passes over "b", so "Z" overwrites "c" instead of pushing
    // it.
    feed(w, "\x16\x06Z");
    EXPECT_EQ(cell_text(w, 0, 0, 6), "aXYbZ ");
    EXPECT_EQ(w->flags & WINF_INSERT, 0);
}

TEST_F(EmulationTest, AvatarClearToEndOfLineAndFill)
{
    feed(w, "0123456789\x16\x08\x01\x04\x16\x07");
    EXPECT_EQ(cell_text(w, 0, 0, 10), "012       ");
    // ^V^M attribute 1Fh, character DBh, 2 rows, 3 columns, at row 3 col 2.
    feed(w, "\x16\x08\x03\x02\x16\x0d\x1f\xdb\x02\x03");
    EXPECT_EQ(cell_text(w, 1, 2, 4), "\xdb\xdb\xdb ");
    EXPECT_EQ(cell_text(w, 1, 3, 3), "\xdb\xdb\xdb");
    EXPECT_EQ(cell_attr(w, 2, 3), 0x1F);
    EXPECT_EQ(cell_char(w, 1, 4), ' ');
    EXPECT_EQ(screen_char(3, 3), 0xDB);
    // ^V^L: blank 1 x 2 cells with attribute 70h.
    feed(w, "\x16\x0c\x70\x01\x02");
    // The fill left the cursor at its upper left corner, so the 1 x 2 blank area starts there and
    // the third filled cell survives.
    EXPECT_EQ(cell_text(w, 1, 2, 3), "  \xdb");
    EXPECT_EQ(cell_attr(w, 1, 2), 0x70);
}

TEST_F(EmulationTest, AvatarScrollAreaUpAndDown)
{
    for (int r = 0; r < 5; ++r) {
        char line[16];
        std::snprintf(line, sizeof line, "\x1b[%d;1HL%d", r + 1, r);
        feed(w, line);
    }
    // Scroll rows 2-4, columns 1-2 up by one.
    feed(w, std::string("\x16\x0a\x01\x02\x01\x04\x02", 7));
    // The bytes after ^V^J are count, top, left, bottom and right. L1 is scrolled out, L2 and L3
    // move up, the area's last row is blanked, and L0 and L4 lie outside it.
    EXPECT_EQ(cell_text(w, 0, 0, 2), "L0");
    EXPECT_EQ(cell_text(w, 0, 1, 2), "L2");
    EXPECT_EQ(cell_text(w, 0, 2, 2), "L3");
    EXPECT_EQ(cell_text(w, 0, 3, 2), "  ");
    EXPECT_EQ(cell_text(w, 0, 4, 2), "L4");
    // Down by one over rows 1-2.
    feed(w, std::string("\x16\x0b\x01\x01\x01\x02\x02", 7));
    // L0 moves down onto L2, and the row it left is blank.
    EXPECT_EQ(cell_text(w, 0, 0, 2), "  ");
    EXPECT_EQ(cell_text(w, 0, 1, 2), "L0");
    // A count of 0 blanks the area.
    feed(w, std::string("\x16\x0a\x00\x01\x01\x05\x02", 7));
    EXPECT_EQ(cell_text(w, 0, 4, 2), "  ");
    EXPECT_EQ(screen_text(0, 1, 2), "  ");
}

TEST_F(EmulationTest, AvatarPatternRepeatRunsCodes)
{
    // Pattern "\x16\x01\x1eAB" (5 bytes) three times.
    feed(w, std::string("\x16\x19\x05\x16\x01\x1e"
                        "AB\x03",
                        9));
    // The pattern runs through the emulation on each pass, so its ^V^A sets the colour and only
    // "AB" takes up cells: 3 x 2 = 6.
    EXPECT_EQ(cell_text(w, 0, 0, 7), "ABABAB ");
    EXPECT_EQ(cell_attr(w, 0, 0), 0x1E);
    EXPECT_EQ(w->esc_len, 0);
    feed(w, std::string("\x16\x19\x01Z\x00", 5));
    // A count of 0 drops the pattern, so the cursor stays behind the six characters already
    // written.
    EXPECT_EQ(w->cur_x, 6);
}

TEST_F(EmulationTest, NestedPatternRepeatMultiplies)
{
    // Outer: 2 x (inner: 2 x "ab", then "-").
    std::string inner("\x16\x19\x02"
                      "ab\x02",
                      6);
    // The outer length is the inner sequence's 6 bytes plus one for "-", so 7. One pass writes
    // "abab-", and two passes write ten characters.
    std::string outer =
        std::string("\x16\x19") + static_cast<char>(inner.size() + 1) + inner + "-" + static_cast<char>(2);
    feed(w, outer);
    EXPECT_EQ(cell_text(w, 0, 0, 11), "abab-abab- ");
    EXPECT_EQ(w->esc_len, 0);
}

TEST_F(EmulationTest, BadAvatarCommandIsShown)
{
    feed(w, "\x16\x20!");
    // 20h is no Avatar command, so it and the ^V before it are shown, and normal output resumes
    // with "!".
    EXPECT_EQ(cell_text(w, 0, 0, 3), "\x16 !");
}

TEST_F(EmulationTest, EmulationOffWritesAvatarBytesRaw)
{
    w->flags &= static_cast<uint16_t>(~WINF_EMULATE);
    w->attr = 0x1E;
    feed(w, "\x16\x01\x1e"
            "a\x0c");
    // Had the form feed still been obeyed, the attribute would be back at 3.
    EXPECT_EQ(w->attr, 0x1E);
    feed(w, "\x1b[1;1H\x16\x01");
    // The cursor was homed by ESC[1;1H, so ANSI sequences still work with this flag off; only the
    // Avatar bytes become text.
    EXPECT_EQ(cell_text(w, 0, 0, 2), "\x16\x01");
}

TEST_F(EmulationTest, LineFeedOnLastRowScrollsBelowKeptRows)
{
    // Row 0 is kept out of scrolling. The line feed on the last row moves the rows below it up by
    // one, so "second" is lost, "third" takes index 1 and "last" goes from index 24 to 23.
    w->keep_rows = 1;
    feed(w, "top\x1b[2;1Hsecond\x1b[3;1Hthird\x1b[25;1Hlast\n");
    EXPECT_EQ(cell_text(w, 0, 0, 3), "top");
    EXPECT_EQ(cell_text(w, 0, 1, 5), "third");
    EXPECT_EQ(cell_text(w, 0, 23, 4), "last");
    EXPECT_EQ(cell_text(w, 0, 24, 4), "    ");
    EXPECT_EQ(w->cur_y, 24);
    EXPECT_EQ(screen_text(0, 1, 5), "third");
}

TEST_F(EmulationTest, NoScrollFlagKeepsTheLastRow)
{
    // With this flag a line feed on the last row moves neither the cursor nor the text.
    w->flags |= WINF_NOSCROLL;
    feed(w, "first\x1b[25;1Hlast\n");
    EXPECT_EQ(w->cur_y, 24);
    EXPECT_EQ(cell_text(w, 0, 0, 5), "first");
    EXPECT_EQ(cell_text(w, 0, 24, 4), "last");
}

TEST_F(EmulationTest, WrapAtTheLastColumn)
{
    // Column 79 is index 78, so "a" and "b" fill the last two cells and "c" continues at the start
    // of the next row.
    feed(w, "\x1b[1;79Habc");
    EXPECT_EQ(cell_text(w, 78, 0, 2), "ab");
    EXPECT_EQ(cell_char(w, 0, 1), 'c');
    EXPECT_EQ(w->cur_y, 1);
}

}  // namespace
