// The window stack on the cell buffer: frames, titles, shadows, overlap,
// focus, ids, hiding, moving and views.
#include <cstdlib>

#include "tests/platform/screen/screen_fixture.h"

namespace {

using WindowsTest = ScreenTest;

// Window at columns 10-29, rows 5-9 (content), frame attribute 1Fh.
int open_box() { return win_open(10, 5, 30, 10, 5, 0x1F, 20); }

// The frame lies one cell outside the content, whose right and bottom limits are exclusive:
// content from column 10 to 29 puts the frame at columns 9 and 30.
TEST_F(WindowsTest, FramedWindowHasSingleFrameTitleAndShadow)
{
    int id = open_box();
    ASSERT_EQ(id, 0);
    EXPECT_EQ(screen_char(9, 4), 0xDA);
    EXPECT_EQ(screen_char(30, 4), 0xBF);
    EXPECT_EQ(screen_char(9, 10), 0xC0);
    EXPECT_EQ(screen_char(30, 10), 0xD9);
    EXPECT_EQ(screen_char(9, 7), 0xB3);
    EXPECT_EQ(screen_char(30, 7), 0xB3);
    EXPECT_EQ(screen_char(15, 10), 0xC4);
    // The id is the first title, in brackets.
    EXPECT_EQ(screen_text(10, 4, 4), "\xb4"
                                     "0\xc3\xc4");
    EXPECT_EQ(screen_attr(11, 4), 0x1F);
    EXPECT_EQ(screen_attr(9, 4), 0x1F);
    // Content blanks of attribute 3.
    EXPECT_EQ(screen_char(10, 5), ' ');
    EXPECT_EQ(screen_attr(10, 5), 3);
    // Shadow: right column rows 5-10, bottom row columns 10-31.
    EXPECT_EQ(screen_attr(31, 5), 8);
    EXPECT_EQ(screen_attr(31, 10), 8);
    EXPECT_EQ(screen_attr(10, 11), 8);
    EXPECT_EQ(screen_attr(31, 11), 8);
    // The shadow is shifted one cell right and down, so the cell under the left frame edge and the
    // one beside the top edge keep attribute 7.
    EXPECT_EQ(screen_attr(9, 11), 7);
    EXPECT_EQ(screen_attr(31, 4), 7);
    EXPECT_EQ(screen_attr(32, 6), 7);
}

TEST_F(WindowsTest, ActiveWindowHasDoubleFrame)
{
    int id = open_box();
    win_select(id);
    EXPECT_EQ(screen_char(9, 4), 0xC9);
    EXPECT_EQ(screen_char(30, 4), 0xBB);
    EXPECT_EQ(screen_char(9, 10), 0xC8);
    EXPECT_EQ(screen_char(30, 10), 0xBC);
    EXPECT_EQ(screen_char(9, 6), 0xBA);
    EXPECT_EQ(screen_char(20, 10), 0xCD);
    EXPECT_EQ(screen_text(10, 4, 3), "\xb5"
                                     "0\xc6");
    EXPECT_EQ(win_active_id(), id);
    // Selecting also puts the hardware cursor on the window's own cursor, here still at the first
    // content cell.
    EXPECT_EQ(video_cursor_column(), 10);
    EXPECT_EQ(video_cursor_row(), 5);
}

// The window is six columns wide. The opening bracket and "Termi" fill them all, so the closing
// bracket is dropped and the corner follows at column 16. "F1" leaves room for both brackets and
// two cells of frame line.
TEST_F(WindowsTest, TitleAndFooterAreCutToTheWidth)
{
    int id = win_open(10, 5, 16, 8, 3, 0x1F, 6);
    win_set_title(id, "Terminal", 0x1E);
    win_set_footer(id, "F1", 0x70);
    EXPECT_EQ(screen_text(10, 4, 7), "\xb4"
                                     "Termi\xbf");
    EXPECT_EQ(screen_attr(11, 4), 0x1E);
    EXPECT_EQ(screen_text(10, 8, 6), "\xb4"
                                     "F1\xc3\xc4\xc4");
    EXPECT_EQ(screen_attr(11, 8), 0x70);
    // A null title removes the title altogether and the plain frame line returns.
    win_set_title(id, nullptr, 0);
    EXPECT_EQ(screen_text(10, 4, 6), "\xc4\xc4\xc4\xc4\xc4\xc4");
}

TEST_F(WindowsTest, TextUnderAHigherWindowIsKeptAndShownWhenItMoves)
{
    int low = win_open(0, 0, 40, 10, 10, 0, 40);
    // Frame attribute 0 draws no frame, so this window covers just columns 5-14 and the text is
    // visible again from column 15.
    int high = win_open(5, 2, 15, 4, 2, 0, 10);
    WINDOW* w = win_find(low);
    // Positions here count from 1 while the cell and screen helpers count from 0: (1, 3) is column
    // 0, row 2.
    win_goto_xy(low, 1, 3);
    win_puts(low, "0123456789ABCDEFGHIJ");
    EXPECT_EQ(cell_text(w, 0, 2, 20), "0123456789ABCDEFGHIJ");
    EXPECT_EQ(screen_text(0, 2, 5), "01234");
    EXPECT_EQ(screen_text(5, 2, 10), "          ");
    EXPECT_EQ(screen_text(15, 2, 5), "FGHIJ");
    // Nothing is written again after the move; the uncovered text comes from the lower window's
    // cells.
    win_move(high, 50, 12, 60, 14);
    EXPECT_EQ(screen_text(0, 2, 20), "0123456789ABCDEFGHIJ");
}

TEST_F(WindowsTest, ShadowOfAHigherWindowDarkensTextBelow)
{
    int low = win_open(0, 0, 80, 25, 25, 0, 80);
    win_open(10, 5, 20, 8, 3, 0x1F, 10);
    // Column 21 on rows 5-8 and row 9 columns 10-21 lie in the shadow.
    win_goto_xy(low, 22, 7);
    win_puts(low, "x");
    EXPECT_EQ(screen_char(21, 6), 'x');
    EXPECT_EQ(screen_attr(21, 6), 8);
    // Column 22 is just past the one-column shadow, so the text keeps the window's attribute 3.
    win_goto_xy(low, 23, 7);
    win_puts(low, "y");
    EXPECT_EQ(screen_attr(22, 6), 3);
    // Covered by the frame: stored, not shown.
    win_goto_xy(low, 21, 7);
    win_puts(low, "z");
    EXPECT_EQ(screen_char(20, 6), 0xB3);
    EXPECT_EQ(cell_char(win_find(low), 20, 6), 'z');
}

TEST_F(WindowsTest, OpenClipsToBufferAndScreen)
{
    int a = win_open(10, 10, 70, 24, 5, 0, 20);
    WINDOW* w = win_find(a);
    // The buffer is smaller than the requested area: 10 + 20 columns gives right 30, and 10 + 5
    // rows gives bottom 15.
    EXPECT_EQ(w->right, 30);
    EXPECT_EQ(w->bottom, 15);
    // Here the buffer exceeds the screen, so the 80x25 screen sets the limits, even with a bottom
    // above the top.
    int b = win_open(-5, 30, 200, -3, 50, 0, 200);
    WINDOW* v = win_find(b);
    EXPECT_EQ(v->left, 0);
    EXPECT_EQ(v->right, 80);
    EXPECT_EQ(v->top, 0);
    EXPECT_EQ(v->bottom, 25);
    EXPECT_EQ(win_open(0, 0, 10, 10, 0, 0, 10), -1);
}

// Focus goes first to the window below in the stack, which is a. When a closes there is none below
// it, so c gets the focus although it was opened later.
TEST_F(WindowsTest, ClosingTheActiveWindowPassesFocusDownOrUp)
{
    int a = open_box();
    int b = win_open(40, 5, 60, 10, 5, 0x1F, 20);
    int c = win_open(20, 12, 40, 20, 8, 0x1F, 20);
    win_select(b);
    win_close(b);
    EXPECT_EQ(win_active_id(), a);
    EXPECT_TRUE(win_find(a)->flags & WINF_ACTIVE);
    win_close(a);
    EXPECT_EQ(win_active_id(), c);
    EXPECT_TRUE(win_find(c)->flags & WINF_ACTIVE);
}

TEST_F(WindowsTest, IdsAreReusedOnlyFromTheTop)
{
    EXPECT_EQ(open_box(), 0);
    EXPECT_EQ(open_box(), 1);
    EXPECT_EQ(open_box(), 2);
    win_close(1);
    win_close(2);
    // With 1 and 2 both closed, the highest id in use is 0 and the next window gets 1.
    EXPECT_EQ(open_box(), 1);
    win_close_all();
    EXPECT_EQ(open_box(), 0);
    // Opening a window does not make it active.
    EXPECT_EQ(win_active_id(), -1);
}

// Each console slot holding the closed window's id is reset to -1, so no slot keeps an id that a
// later window could be given.
TEST_F(WindowsTest, ClosingClearsConsoleSlots)
{
    int a = open_box();
    console_windows[0] = static_cast<int16_t>(a);
    console_windows[5] = static_cast<int16_t>(a);
    win_close(a);
    EXPECT_EQ(console_windows[0], -1);
    EXPECT_EQ(console_windows[5], -1);
    EXPECT_EQ(screen_char(9, 4), ' ');
}

TEST_F(WindowsTest, RefreshLockSuspendsRedraw)
{
    int a = win_open(0, 0, 80, 25, 25, 0, 80);
    // The lock sits on the lower window, yet it holds back the redraw for the move of the other
    // one.
    win_find(a)->refresh_lock = WIN_REFRESH_LOCKED;
    int b = open_box();
    // Painted directly when opened, but the title and moves do not redraw.
    win_move(b, 40, 12, 60, 17);
    EXPECT_EQ(screen_char(9, 4), 0xDA);
    EXPECT_EQ(screen_char(39, 11), ' ');
    win_find(a)->refresh_lock = 0;
    win_redraw();
    EXPECT_EQ(screen_char(9, 4), ' ');
    EXPECT_EQ(screen_char(39, 11), 0xDA);
}

TEST_F(WindowsTest, FullScreenWindowHidesWindowsBelowFromComposition)
{
    int low = open_box();
    win_goto_xy(low, 1, 1);
    win_puts(low, "below");
    // An unhidden window over the whole screen stops the composition there: neither the text below
    // nor the backdrop shows until it closes.
    int full = win_open(0, 0, 80, 25, 25, 0, 80);
    win_set_backdrop('\xb0', 0x01);
    EXPECT_EQ(screen_text(10, 5, 5), "     ");
    EXPECT_EQ(screen_char(0, 0), ' ');
    win_close(full);
    EXPECT_EQ(screen_text(10, 5, 5), "below");
    EXPECT_EQ(screen_char(0, 0), 0xB0);
    EXPECT_EQ(screen_attr(0, 0), 0x01);
}

TEST_F(WindowsTest, HiddenFullScreenWindowHidesNothing)
{
    int low = open_box();
    win_goto_xy(low, 1, 1);
    win_puts(low, "below");
    int full = win_open(0, 0, 80, 25, 25, 0, 80);
    // The flag is set directly, so the screen follows only after win_redraw.
    win_find(full)->flags |= WINF_HIDDEN;
    win_redraw();
    EXPECT_EQ(screen_text(10, 5, 5), "below");
}

TEST_F(WindowsTest, HideAllShowsOnlyTheBackdropAndRestoreBringsThemBack)
{
    int a = open_box();
    win_goto_xy(a, 1, 1);
    win_puts(a, "kept");
    win_set_backdrop('.', 0x07);
    win_hide_all();
    EXPECT_EQ(screen_text(9, 4, 6), "......");
    EXPECT_EQ(screen_text(10, 5, 4), "....");
    // Output while hidden goes to the cells only.
    win_puts(a, "!");
    // The cursor still advances while hidden: "kept" fills columns 10-13, so the "!" is stored at
    // column 14 and appears after the restore.
    EXPECT_EQ(screen_char(14, 5), '.');
    for (WINDOW* w = win_stack_top(); w; w = w->next) w->flags &= static_cast<uint16_t>(~WINF_HIDDEN);
    win_redraw();
    EXPECT_EQ(screen_text(10, 5, 5), "kept!");
    EXPECT_EQ(screen_char(9, 4), 0xDA);
}

// Both windows cover the same cells, so the one on top of the stack decides what is seen.
TEST_F(WindowsTest, RaiseBringsAWindowToTheFront)
{
    int a = win_open(0, 0, 20, 5, 5, 0, 20);
    int b = win_open(0, 0, 20, 5, 5, 0, 20);
    win_puts(a, "A");
    win_puts(b, "B");
    EXPECT_EQ(screen_char(0, 0), 'B');
    win_raise(a);
    EXPECT_EQ(win_stack_top()->id, a);
    EXPECT_EQ(screen_char(0, 0), 'A');
}

TEST_F(WindowsTest, ScrollingTextFillsTheWindowAndScrollsUp)
{
    int id = win_open(2, 2, 22, 6, 4, 0x1F, 20);
    WINDOW* w = win_find(id);
    for (int i = 0; i < 6; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "line %d\n", i);
        win_puts(id, line);
    }
    EXPECT_EQ(w->cur_y, 3);
    EXPECT_EQ(screen_text(2, 2, 6), "line 3");
    EXPECT_EQ(screen_text(2, 4, 6), "line 5");
    EXPECT_EQ(screen_text(2, 5, 6), "      ");
}

TEST_F(WindowsTest, ViewFollowsTheCursorInATallerBuffer)
{
    int id = win_open(0, 0, 20, 5, 50, 0, 20);
    WINDOW* w = win_find(id);
    for (int i = 0; i < 12; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "L%02d\n", i);
        win_puts(id, line);
    }
    // The view jumps so that the cursor row becomes its first row.
    EXPECT_EQ(w->cur_y, 12);
    // The view is five rows high: it jumps to 5 when the cursor reaches row 5 and to 10 when it
    // reaches row 10. Row 12 is still inside rows 10-14.
    EXPECT_EQ(w->view_y, 10);
    EXPECT_EQ(screen_text(0, 0, 3), "L10");
    win_scroll_view(id, 0, -4);
    EXPECT_EQ(w->view_y, 6);
    EXPECT_EQ(screen_text(0, 0, 3), "L06");
    EXPECT_EQ(screen_text(0, 3, 3), "L09");
    // Both directions are clamped. The buffer is as wide as the window, so the view cannot move
    // sideways at all.
    win_scroll_view(id, 5, -100);
    EXPECT_EQ(w->view_y, 0);
    EXPECT_EQ(w->view_x, 0);
    EXPECT_EQ(screen_text(0, 0, 3), "L00");
    win_scroll_view(id, 0, 1000);
    // The last possible view start is 50 buffer rows minus 5 visible ones.
    EXPECT_EQ(w->view_y, 45);
}

TEST_F(WindowsTest, PrintfRulesForPercentSigns)
{
    int id = win_open(0, 0, 80, 10, 10, 0, 80);
    // Through a pointer: the compiler's printf check does not know this rule.
    void (*print)(int, const char*, ...) = win_printf;
    print(id, "100%% sure %d");
    // This format comes out exactly as given: the double percent is not reduced and %d does not
    // ask for an argument.
    EXPECT_EQ(screen_text(0, 0, 13), "100%% sure %d");
    win_goto_xy(id, 1, 2);
    win_printf(id, "%d-%s", 42, "x");
    EXPECT_EQ(screen_text(0, 1, 4), "42-x");
    // "%s" alone is written without a length limit; anything else is cut
    // to the 300-byte buffer.
    win_goto_xy(id, 1, 1);
    std::string long_text(400, 'q');
    win_printf(id, "%s", long_text.c_str());
    // 400 characters fill five rows of 80, which leaves the cursor at the start of row 6.
    EXPECT_EQ(win_where_y(id), 6);
    EXPECT_EQ(win_where_x(id), 1);
    win_goto_xy(id, 1, 1);
    win_printf(id, "%s%s", long_text.c_str(), "tail");
    // The buffer holds 299 characters and the terminator: three full rows take 240, and the other
    // 59 end with the cursor at column 60 of row 4.
    EXPECT_EQ(win_where_y(id), 4);
    EXPECT_EQ(win_where_x(id), 60);
}

// Valid positions run from 1 to the buffer's width and height. One bad coordinate rejects the
// whole move, so the cursor stays at (5, 6).
TEST_F(WindowsTest, GotoOutsideTheBufferDoesNothing)
{
    int id = win_open(0, 0, 80, 25, 25, 0, 80);
    win_goto_xy(id, 5, 6);
    win_goto_xy(id, 0, 3);
    win_goto_xy(id, 81, 3);
    win_goto_xy(id, 3, 26);
    EXPECT_EQ(win_where_x(id), 5);
    EXPECT_EQ(win_where_y(id), 6);
    win_goto_xy(99, 1, 1);
    EXPECT_EQ(win_find(99), nullptr);
    EXPECT_EQ(win_move(99, 0, 0, 1, 1), -1);
}

TEST_F(WindowsTest, FindByLargeIdGivesTheTopmost)
{
    open_box();
    int b = open_box();
    // Id 256 belongs to no open window here and yields the top of the stack, while -1 yields null.
    EXPECT_EQ(win_find(256)->id, b);
    EXPECT_EQ(win_find(-1), nullptr);
}

TEST_F(WindowsTest, ArrangementKeysMoveSizeAndEndArrangement)
{
    int id = open_box();
    win_select(id);
    WINDOW* w = win_find(id);
    w->flags |= WINF_ARRANGE;
    // Keys from 256 up are 256 plus the scan code of an extended key. A key that the arrangement
    // uses returns EVT_NONE.
    EXPECT_EQ(win_arrange_key(256 + 0x4B), EVT_NONE);  // Left
    EXPECT_EQ(w->left, 9);
    EXPECT_EQ(w->right, 29);
    EXPECT_EQ(win_arrange_key(256 + 0x50), EVT_NONE);  // Down
    EXPECT_EQ(w->top, 6);
    EXPECT_EQ(win_arrange_key('4'), EVT_NONE);
    EXPECT_EQ(w->right, 28);
    EXPECT_EQ(win_arrange_key('6'), EVT_NONE);
    EXPECT_EQ(win_arrange_key('6'), EVT_NONE);  // buffer is 20 wide
    // Left is 9 and the buffer has 20 columns, so right stops at 29 and the second '6' changes
    // nothing.
    EXPECT_EQ(w->right, 29);
    EXPECT_EQ(win_arrange_key('8'), EVT_NONE);
    EXPECT_EQ(w->bottom, 10);
    EXPECT_EQ(win_arrange_key(256 + 0x74), EVT_NONE);  // Ctrl-Right
    // The frame attribute steps up by one, from 1Fh to 20h.
    EXPECT_EQ(w->frame_attr, 0x20);
    EXPECT_EQ(win_arrange_key('c'), EVT_NONE);
    EXPECT_EQ(w->right, 0);
    EXPECT_EQ(win_arrange_key('z'), EVT_NONE);
    EXPECT_EQ(w->right, 20);
    EXPECT_EQ(w->bottom, 5);
    // A key without an arrangement function is handed back, in upper case.
    EXPECT_EQ(win_arrange_key('q'), 'Q');
    EXPECT_EQ(win_arrange_key(13), EVT_NONE);
    EXPECT_EQ(w->flags & WINF_ARRANGE, 0);
}

int last_event = 0;
int record_event(int e)
{
    // Kept at file scope because the handler is a plain function and cannot capture a local
    // variable.
    last_event = e;
    // Swallows 'k' and passes everything else on, so the test can tell a key that was used from
    // one that was not.
    return e == 'k' ? EVT_NONE : e;
}

int sysop_window_key(int key) { return key + 1000; }

TEST_F(WindowsTest, KeysGoToTheActiveHandlerOrTheWindowKeys)
{
    int a = open_box();
    win_select(a);
    EXPECT_EQ(win_dispatch_key('x'), 'x');
    use_session([](SESSIONLINK& link) { link.window_key = sysop_window_key; });
    EXPECT_EQ(win_dispatch_key('x'), 'x' + 1000);
    win_set_handler(record_event, a);
    // The window's handler takes precedence over the session's window_key, which would have
    // returned 'k' + 1000.
    EXPECT_EQ(win_dispatch_key('k'), EVT_NONE);
    EXPECT_EQ(last_event, 'k');
    win_notify_all(EVT_INIT);
    EXPECT_EQ(last_event, EVT_INIT);
    win_select(a);
    // The select event is sent even though the window is already the active one.
    EXPECT_EQ(last_event, EVT_SELECT);
    win_close_all();
    EXPECT_EQ(last_event, EVT_CLOSE);
}

TEST_F(WindowsTest, LabelsUseTheEditorColours)
{
    use_session([](SESSIONLINK& link) {
        link.label_colors = [](uint8_t* text, uint8_t* data) {
            *text = 0x0B;
            *data = 0x0E;
        };
    });
    int id = win_open(0, 0, 80, 5, 5, 0, 80);
    win_print_label(id, "Name: %s", "Sam");
    EXPECT_EQ(screen_text(0, 0, 9), "Name: Sam");
    // The colon at column 4 still has the label colour; the data colour starts right after it.
    EXPECT_EQ(screen_attr(4, 0), 0x0B);
    EXPECT_EQ(screen_attr(5, 0), 0x0E);
    EXPECT_EQ(screen_attr(6, 0), 0x0E);
    win_goto_xy(id, 1, 2);
    // The backspace moves back onto the colon, so the data overwrites it and the row starts
    // directly in the data colour.
    win_print_label(id, ":\bdata only");
    EXPECT_EQ(screen_text(0, 1, 9), "data only");
    EXPECT_EQ(screen_attr(0, 1), 0x0E);
    win_goto_xy(id, 1, 3);
    win_print_label(id, "no colon");
    EXPECT_EQ(screen_attr(0, 2), 0x0B);
}

TEST_F(WindowsTest, ClearToEndOfLine)
{
    int id = win_open(0, 0, 80, 5, 5, 0, 80);
    win_puts(id, "abcdef");
    win_goto_xy(id, 3, 1);
    // Clears from the cursor's own cell: position 3 is column 2, so "ab" remains.
    win_clear_eol(id);
    EXPECT_EQ(screen_text(0, 0, 6), "ab    ");
}

TEST_F(WindowsTest, ReadRowWithoutTrailingBlanks)
{
    int id = win_open(0, 0, 80, 5, 5, 0, 80);
    win_goto_xy(id, 1, 2);
    win_puts(id, "  Sysop Name   ");
    WINDOW* w = win_find(id);
    char buf[81];
    // Reads from column 2 of the cursor's row, at most 40 characters, which skips the two leading
    // blanks.
    win_read_row(w, 2, 40, buf);
    EXPECT_STREQ(buf, "Sysop Name");
    win_read_row(w, 2, 5, buf);
    EXPECT_STREQ(buf, "Sysop");
    // A narrow buffer is still addressed 80 wide but never read past.
    int n = win_open(0, 10, 10, 12, 2, 0, 10);
    WINDOW* v = win_find(n);
    v->cur_y = 1;
    // At 80 cells a row, row 1 column 70 is cell 150, far beyond the 20 cells of this buffer, so
    // the result is empty.
    win_read_row(v, 70, 40, buf);
    EXPECT_STREQ(buf, "");
}

// The program's first screen is the one win_close_all leaves: no window is
// active until one is selected. This runs in a fresh copy of the test
// program (the threadsafe style starts it again), where no test before it
// has touched the window stack; the exit code says what was found.
void open_the_first_window_of_the_program()
{
    render_set_headless(1);
    video_set_mode(3);
    // Checked before win_init_screen, so it sees the state the program starts with. Each failing
    // step has its own exit code, from 2 to 5, and 0 means all held.
    if (win_active_id() != -1) std::exit(2);
    win_init_screen(0);
    int id = win_open(10, 5, 30, 10, 5, 0x1F, 20);
    if (id != 0) std::exit(3);
    if (win_active_id() != -1 || (win_find(id)->flags & WINF_ACTIVE)) std::exit(4);
    win_select(id);
    std::exit(win_active_id() == id ? 0 : 5);
}

TEST(FirstWindowDeathTest, NoWindowIsActiveUntilOneIsSelected)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement has to end the child process itself; any exit code other than 0 fails the
    // test.
    EXPECT_EXIT(open_the_first_window_of_the_program(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
