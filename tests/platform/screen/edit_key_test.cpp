// The in-place field editor of a window: keys change the window's own
// cells.
#include "tests/platform/screen/screen_fixture.h"

namespace {

// Plain keys are their character code; extended keys are 256 plus the scan code, so Home is 256 +
// 47h = 327 and cannot collide with a character.
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_SHIFT_TAB = 256 + 0x0F;
constexpr int KEY_HOME = 256 + 0x47;
constexpr int KEY_LEFT = 256 + 0x4B;
constexpr int KEY_RIGHT = 256 + 0x4D;
constexpr int KEY_END = 256 + 0x4F;
constexpr int KEY_DEL = 256 + 0x53;
constexpr int KEY_CTRL_END = 256 + 0x75;
constexpr int KEY_F1 = 256 + 0x3B;

// Sets up one field behind a label. win_goto_xy counts from 1 while cur_x, cur_y and the cell
// helpers count from 0, so "Name: " fills columns 0 to 5 of row 1 and the field covers columns 6
// to 11, holding "abc" and three blanks.
class EditKeyTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        id = win_open(0, 0, 80, 5, 5, 0, 80);
        w = win_find(id);
        win_goto_xy(id, 1, 2);
        win_puts(id, "Name: abc");
        win_goto_xy(id, 7, 2);  // field start, column 6 (0-based), width 6
    }
    // The two sixes are the field's first column and its width.
    int key(int k, int kind = 0) { return win_edit_key(w, k, 6, 6, kind); }
    std::string field() { return cell_text(w, 6, 1, 6); }
    int id = -1;
    WINDOW* w = nullptr;
};

TEST_F(EditKeyTest, TypingInsertsAtTheCursor)
{
    EXPECT_EQ(key('X'), EVT_CHANGED);
    EXPECT_EQ(field(), "Xabc  ");
    EXPECT_EQ(w->cur_x, 7);
    EXPECT_EQ(screen_text(6, 1, 6), "Xabc  ");
}

TEST_F(EditKeyTest, AFullFieldDropsItsLastCharacter)
{
    key('1');
    key('2');
    key('3');
    // Three typed and three old characters fill the width of 6 exactly, so the next insertion
    // pushes the "c" out.
    EXPECT_EQ(field(), "123abc");
    EXPECT_EQ(key('4'), EVT_CHANGED);
    EXPECT_EQ(field(), "1234ab");
    // The cell after the field stays untouched.
    EXPECT_EQ(cell_char(w, 12, 1), ' ');
}

TEST_F(EditKeyTest, NothingPastTheFieldsLastPosition)
{
    // 12 is 6 + 6, the first column behind the field. The cursor is set directly to put it there.
    w->cur_x = 12;
    EXPECT_EQ(key('Z'), EVT_NONE);
    EXPECT_EQ(cell_char(w, 12, 1), ' ');
}

TEST_F(EditKeyTest, BackspaceAndDelete)
{
    key(KEY_END);
    // End goes behind the last non-blank character, 6 + 3 = 9, not to the end of the field.
    EXPECT_EQ(w->cur_x, 9);
    EXPECT_EQ(key(KEY_BACKSPACE), EVT_CHANGED);
    EXPECT_EQ(field(), "ab    ");
    EXPECT_EQ(w->cur_x, 8);
    key(KEY_HOME);
    EXPECT_EQ(key(KEY_DEL), EVT_CHANGED);
    EXPECT_EQ(field(), "b     ");
    EXPECT_EQ(w->cur_x, 6);
    // At the field's start there is nothing to remove, yet the key still counts as handled and
    // reports EVT_CHANGED.
    EXPECT_EQ(key(KEY_BACKSPACE), EVT_CHANGED);
    EXPECT_EQ(field(), "b     ");
    // The label before the field is never touched.
    EXPECT_EQ(cell_text(w, 0, 1, 6), "Name: ");
}

TEST_F(EditKeyTest, CursorKeysStayInTheText)
{
    EXPECT_EQ(key(KEY_LEFT), EVT_NONE);
    EXPECT_EQ(w->cur_x, 6);
    // Three steps go from column 6 to 9, just behind "abc"; the fourth finds no text to pass over
    // and stays.
    key(KEY_RIGHT);
    key(KEY_RIGHT);
    key(KEY_RIGHT);
    EXPECT_EQ(key(KEY_RIGHT), EVT_NONE);
    EXPECT_EQ(w->cur_x, 9);
    key(KEY_HOME);
    EXPECT_EQ(w->cur_x, 6);
}

TEST_F(EditKeyTest, CtrlEndBlanksToTheTextEnd)
{
    key(KEY_RIGHT);
    // Blanks from the cursor on and leaves the cursor where it is. The result is EVT_NONE although
    // cells changed.
    EXPECT_EQ(key(KEY_CTRL_END), EVT_NONE);
    EXPECT_EQ(field(), "a     ");
    EXPECT_EQ(w->cur_x, 7);
}

TEST_F(EditKeyTest, TabsAndOtherKeysAreHandedBack)
{
    // Tab and Shift-Tab come back translated to right and left; other keys the editor does not use
    // come back as they are, for the caller to act on.
    EXPECT_EQ(key(KEY_TAB), KEY_RIGHT);
    EXPECT_EQ(key(KEY_SHIFT_TAB), KEY_LEFT);
    EXPECT_EQ(key(KEY_F1), KEY_F1);
    EXPECT_EQ(key(13), 13);
    EXPECT_EQ(field(), "abc   ");
}

TEST_F(EditKeyTest, KindsLimitTheCharacters)
{
    // A refused character is returned as its own code and changes nothing. Kind 1 takes the digit
    // but not the minus sign, kind 2 takes the minus sign as well, and kind 0 also takes codes
    // such as 28 and E1h.
    EXPECT_EQ(key('x', 1), 'x');
    EXPECT_EQ(key('-', 1), '-');
    EXPECT_EQ(key('7', 1), EVT_CHANGED);
    EXPECT_EQ(key('-', 2), EVT_CHANGED);
    EXPECT_EQ(key('y', 2), 'y');
    EXPECT_EQ(field(), "7-abc ");
    EXPECT_EQ(key(28, 0), EVT_CHANGED);
    EXPECT_EQ(key(0xE1, 0), EVT_CHANGED);
}

TEST_F(EditKeyTest, FieldAtTheBufferEdgeNeverScrolls)
{
    // The field covers columns 74 to 79 of the window's last row. Ordinary output into the last
    // cell could wrap and scroll, which would move the label off row 1; eight keys for six cells
    // press against that edge.
    win_goto_xy(id, 75, 5);
    for (int i = 0; i < 8; ++i) win_edit_key(w, 'q', 74, 6, 0);
    EXPECT_EQ(cell_text(w, 74, 4, 6), "qqqqqq");
    EXPECT_EQ(w->cur_y, 4);
    EXPECT_EQ(cell_text(w, 0, 1, 6), "Name: ");
}

using ScreenSetUpTest = ScreenTest;

TEST_F(ScreenSetUpTest, VideoModesAndScreenSize)
{
    // Mode -1 selects 50 rows here and mode 3 selects 25. win_init_screen follows each change so
    // that the window layer takes up the new size.
    set_video_mode(-1);
    EXPECT_EQ(get_video_mode(), -1);
    win_init_screen(0);
    EXPECT_EQ(screen_rows(), 50);
    int id = win_open(0, 0, 80, 50, 50, 0, 80);
    EXPECT_EQ(win_find(id)->bottom, 50);
    set_video_mode(3);
    EXPECT_EQ(get_video_mode(), 3);
    win_init_screen(0);
    EXPECT_EQ(screen_rows(), 25);
    EXPECT_EQ(screen_columns(), 80);
    EXPECT_EQ(win_stack_top(), nullptr);
    EXPECT_EQ(video_set_size(132, 60), 0);
    win_init_screen(0);
    EXPECT_EQ(screen_columns(), 132);
    // A window larger than the screen is cut to it: 200 columns become 132.
    EXPECT_EQ(win_find(win_open(0, 0, 200, 100, 100, 0, 200))->right, 132);
    EXPECT_EQ(video_set_size(1000, 60), -1);
    // Returns to mode 3 so that the large screen does not carry over into later tests.
    video_set_mode(3);
    win_init_screen(0);
}

// Lives outside the test because the handler is a plain function with no context argument; the
// test zeroes it before use.
int closed = 0;
int count_close(int e)
{
    if (e == EVT_CLOSE) ++closed;
    return EVT_NONE;
}

TEST_F(ScreenSetUpTest, InitClosesOpenWindowsAndClearsSlots)
{
    int id = win_open(0, 0, 10, 10, 10, 0, 10);
    win_set_handler(count_close, id);
    // A console slot that names a closed window would be stale, so initialising must put it back
    // to -1.
    console_windows[3] = static_cast<int16_t>(id);
    closed = 0;
    win_init_screen(0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(win_stack_top(), nullptr);
    EXPECT_EQ(console_windows[3], -1);
    EXPECT_EQ(screen_attr(5, 5), 7);
}

}  // namespace
