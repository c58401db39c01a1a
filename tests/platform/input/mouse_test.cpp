/*
 * Checks what mouse actions do to windows: dragging, resizing, scrolling and right clicks. Reports
 * go into the driver state console_mouse, and mouse_poll compares that with mouse_state, changes
 * the window hit and returns an event. Because the poll works on differences, a test polls after
 * each step whose effect it wants to see. Two tests near the end send terminal bytes through a
 * pipe instead, so that the keyboard, decoder, driver and wait loop take part. Cells count from 0,
 * and the frame of a window lies just outside its content.
 */
#include "platform/links/console_links.h"
#include "tests/platform/input/input_fixture.h"

namespace {

class Mouse : public LoopTest {
protected:
    // The report skips the terminal bytes and the decoder; column and row are cells, as the
    // decoder would deliver them.
    void feed(uint8_t action, uint8_t button, int column, int row)
    {
        MOUSEREPORT r{action, button, 0, int16_t(column), int16_t(row)};
        mouse_driver_feed(&console_mouse, r);
    }
    void press(int column, int row) { feed(MOUSE_PRESS, MOUSEBTN_LEFT, column, row); }
    void move_to(int column, int row) { feed(MOUSE_MOTION, MOUSEBTN_LEFT, column, row); }
    void release(int column, int row) { feed(MOUSE_RELEASE, MOUSEBTN_LEFT, column, row); }
    // Both halves arrive before the next poll, so the poll has to notice the click from a count,
    // as the button is already up.
    void right_click(int column, int row)
    {
        feed(MOUSE_PRESS, MOUSEBTN_RIGHT, column, row);
        feed(MOUSE_RELEASE, MOUSEBTN_RIGHT, column, row);
    }
};

TEST_F(Mouse, InitWithADriver)
{
    EXPECT_EQ(mouse_state.flags, MOUSEF_SHOWN);
    EXPECT_EQ(mouse_state.last_column, -1);
    EXPECT_EQ(mouse_state.last_row, -1);
    EXPECT_EQ(mouse_state.drag_window, -1);
    EXPECT_EQ(console_mouse.cursor_level, 0);
    // 80 columns and 25 rows of 8 pixels each, less one.
    EXPECT_EQ(console_mouse.max_x, 639);
    EXPECT_EQ(console_mouse.max_y, 199);
}

TEST_F(Mouse, NoDriverMeansNothingHappens)
{
    // The fixture has already set up a working driver, so mouse_init must run again to notice its
    // absence.
    mouse_driver_install(&console_mouse, 0);
    mouse_init();
    EXPECT_EQ(mouse_state.flags, MOUSEF_ABSENT);
    int id = win_open(10, 5, 30, 15, 10, 0x1F, 20);
    press(15, 7);
    EXPECT_EQ(mouse_poll(), EVT_NONE);
    mouse_show();
    mouse_enable();
    mouse_disable();
    EXPECT_EQ(mouse_state.flags, MOUSEF_ABSENT);
    EXPECT_EQ(win_find(id)->left, 10);
}

TEST_F(Mouse, DragOnTheTitleMovesTheWindow)
{
    int below = win_open(0, 12, 80, 25, 13, 0, 80);  // covers w's lower part
    int w = win_open(10, 5, 30, 15, 10, 0x1F, 20);
    // The other window is put on top and selected first, so that the press has to change both.
    win_raise(below);
    win_select(below);
    press(15, 4);  // top frame line
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    EXPECT_EQ(mouse_state.drag_window, w);
    EXPECT_EQ(win_stack_top()->id, w);  // raised
    EXPECT_EQ(win_active_id(), w);      // and selected
    // A press on a window leaves the shown flag off, and release does not bring it back; a press
    // on empty screen keeps it.
    EXPECT_EQ(mouse_state.flags, MOUSEF_DRAG);
    move_to(18, 6);
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    WINDOW* win = win_find(w);
    // The pointer went 3 columns and 2 rows from the press, and all four edges follow by the same
    // amount.
    EXPECT_EQ(win->left, 13);
    EXPECT_EQ(win->top, 7);
    EXPECT_EQ(win->right, 33);
    EXPECT_EQ(win->bottom, 17);
    EXPECT_EQ(mouse_poll(), EVT_NONE);  // same cell: nothing
    release(18, 6);
    EXPECT_EQ(mouse_poll(), EVT_NONE);
    EXPECT_EQ(mouse_state.flags, 0);
    EXPECT_EQ(mouse_state.drag_window, -1);
    EXPECT_EQ(mouse_state.last_column, -1);
}

TEST_F(Mouse, MoveThatWouldLeaveTheScreenIsRefused)
{
    int w = win_open(1, 1, 21, 11, 10, 0x1F, 20);
    press(5, 0);
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    // The refused step still becomes the last cell. The next move to 3 therefore counts as 1 to
    // the right and gives left 2; measured from the press at 5 it would be refused again.
    move_to(2, 0);  // left by 3: left would be -2
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    EXPECT_EQ(win_find(w)->left, 1);
    move_to(3, 0);  // right by 1 from the last cell
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    EXPECT_EQ(win_find(w)->left, 2);
}

TEST_F(Mouse, DragOnTheBottomFrameResizes)
{
    int w = win_open(10, 5, 30, 15, 20, 0x1F, 40);
    // right and bottom lie one past the content, so row 15 is the frame while the content ends at
    // row 14.
    press(20, 15);  // bottom frame line
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    EXPECT_EQ(mouse_state.flags, MOUSEF_DRAG | MOUSEF_RESIZE);
    move_to(22, 16);
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    WINDOW* win = win_find(w);
    EXPECT_EQ(win->left, 10);
    EXPECT_EQ(win->top, 5);
    EXPECT_EQ(win->right, 32);
    EXPECT_EQ(win->bottom, 16);
    // The step is -22 columns, which would put right at 10, equal to left. The resize is refused
    // as a whole, so bottom stays too.
    move_to(0, 0);  // right would not stay past left
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    EXPECT_EQ(win->right, 32);
    EXPECT_EQ(win->bottom, 16);
}

TEST_F(Mouse, DragOnTheRightFrameScrollsTheView)
{
    int w = win_open(10, 5, 30, 15, 50, 0x1F, 80);
    press(30, 8);  // right frame column
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    EXPECT_EQ(mouse_state.flags, MOUSEF_DRAG | MOUSEF_SCROLL);
    move_to(32, 11);
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    WINDOW* win = win_find(w);
    // The view moves by the same steps as the pointer, 2 and 3, while the window stays in place.
    EXPECT_EQ(win->view_x, 2);
    EXPECT_EQ(win->view_y, 3);
    EXPECT_EQ(win->left, 10);
}

TEST_F(Mouse, BottomRightCornerResizes)
{
    win_open(10, 5, 30, 15, 20, 0x1F, 40);
    // The corner lies on both the bottom and the right frame line; resizing wins over scrolling.
    press(30, 15);
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    EXPECT_EQ(mouse_state.flags, MOUSEF_DRAG | MOUSEF_RESIZE);
}

TEST_F(Mouse, PressOnEmptyScreenDragsNothing)
{
    int w = win_open(10, 5, 30, 15, 10, 0x1F, 20);
    press(60, 20);
    EXPECT_EQ(mouse_poll(), EVT_NONE);
    // The button is being held, so the drag flag is set, but with no window to move. Passing over
    // a window later must not pick it up.
    EXPECT_EQ(mouse_state.flags, MOUSEF_DRAG | MOUSEF_SHOWN);
    EXPECT_EQ(mouse_state.drag_window, -1);
    move_to(65, 22);
    EXPECT_EQ(mouse_poll(), EVT_NONE);
    EXPECT_EQ(win_find(w)->left, 10);
    release(65, 22);
    EXPECT_EQ(mouse_poll(), EVT_NONE);
    EXPECT_EQ(mouse_state.flags, 0);
}

TEST_F(Mouse, UnframedWindowIsHitOnlyOnItsContent)
{
    int w = win_open(10, 5, 30, 15, 10, 0, 20);
    // With a frame, column 9 would be part of the window; here the hit area starts at column 10.
    press(9, 5);
    EXPECT_EQ(mouse_poll(), EVT_NONE);
    release(9, 5);
    EXPECT_EQ(mouse_poll(), EVT_NONE);
    press(10, 5);
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    EXPECT_EQ(mouse_state.drag_window, w);
    EXPECT_EQ(mouse_state.flags, MOUSEF_DRAG);
}

TEST_F(Mouse, HiddenWindowsAreNotSkipped)
{
    int w = win_open(10, 5, 30, 15, 10, 0x1F, 20);
    win_find(w)->flags |= WINF_HIDDEN;
    press(12, 6);
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    EXPECT_EQ(mouse_state.drag_window, w);
}

TEST_F(Mouse, RightClickStoresTheBufferCell)
{
    int w = win_open(10, 5, 30, 15, 50, 0x1F, 80);
    win_scroll_view(w, 4, 7);
    right_click(13, 6);
    EXPECT_EQ(mouse_poll(), EVT_CLICK);
    int16_t words[2];
    memcpy(words, win_find(w)->esc_buf, sizeof words);
    // The cell is counted in the buffer: screen position less window origin plus scroll, which
    // gives column 7 and row 8. It is left as two 16-bit words at the start of esc_buf.
    EXPECT_EQ(words[0], 13 - 10 + 4);
    EXPECT_EQ(words[1], 6 - 5 + 7);
    EXPECT_EQ(mouse_poll(), EVT_NONE);  // one click, one event
}

TEST_F(Mouse, RightClickInsideAnEscapeSequenceGivesNothing)
{
    int w = win_open(10, 5, 30, 15, 10, 0x1F, 20);
    // esc_buf is in use while a sequence is being collected, and storing a click there would
    // overwrite it.
    win_find(w)->esc_len = 2;
    right_click(13, 6);
    EXPECT_EQ(mouse_poll(), EVT_NONE);
}

TEST_F(Mouse, RightClickOnTheFrameOrOutsideGivesNothing)
{
    win_open(10, 5, 30, 15, 10, 0x1F, 20);
    right_click(9, 6);
    EXPECT_EQ(mouse_poll(), EVT_NONE);
    right_click(70, 20);
    EXPECT_EQ(mouse_poll(), EVT_NONE);
}

TEST_F(Mouse, FortyColumnScreenCountsSixteenPixelSteps)
{
    video_set_mode(1);
    win_init_screen(0);
    // The driver range and cell width depend on the screen mode, so mouse_init has to follow the
    // mode change. The range stays 640 pixels, with 16 to a cell instead of 8.
    mouse_init();
    EXPECT_EQ(console_mouse.max_x, 639);  // 16 x 40 - 1
    int w = win_open(5, 5, 15, 10, 5, 0x1F, 10);
    press(7, 4);
    int16_t x, y;
    mouse_driver_state(&console_mouse, &x, &y);
    EXPECT_EQ(x, 7 * 16);
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    EXPECT_EQ(mouse_state.last_column, 7);
    move_to(9, 4);
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    EXPECT_EQ(win_find(w)->left, 7);
}

TEST_F(Mouse, DisableAndEnable)
{
    int w = win_open(10, 5, 30, 15, 10, 0x1F, 20);
    mouse_disable();
    EXPECT_EQ(mouse_state.flags, MOUSEF_DISABLED);
    EXPECT_LT(console_mouse.cursor_level, 0);
    press(12, 6);
    // The poll must leave the press uncounted while disabled, or it would be lost to the poll
    // after mouse_enable.
    EXPECT_EQ(mouse_poll(), EVT_NONE);
    mouse_enable();
    EXPECT_EQ(mouse_state.flags, MOUSEF_SHOWN);
    EXPECT_EQ(console_mouse.cursor_level, 0);
    // The press made while disabled is still counted by the driver.
    EXPECT_EQ(mouse_poll(), EVT_CHANGED);
    EXPECT_EQ(mouse_state.drag_window, w);
}

TEST_F(Mouse, ShowAndHideKeepTheDriverBalanced)
{
    mouse_show();
    mouse_show();
    // A second show or hide must not reach the driver's level, which would otherwise need as many
    // calls to undo.
    EXPECT_EQ(console_mouse.cursor_level, 0);
    mouse_hide();
    mouse_hide();
    EXPECT_EQ(console_mouse.cursor_level, -1);
    mouse_show();
    EXPECT_EQ(console_mouse.cursor_level, 0);
}

int clicked_column = -1;
int click_handler(int event)
{
    // EVT_NONE keeps wait_event waiting. On a click the row is returned added to 2000, so the test
    // gets it as the loop's result, and the column goes through the variable above.
    if (event != EVT_CLICK) return EVT_NONE;
    WINDOW* w = win_find(win_active_id());
    int16_t words[2];
    memcpy(words, w->esc_buf, sizeof words);
    clicked_column = words[0];
    return 2000 + words[1];
}

TEST_F(Mouse, ClickFromTheTerminalReachesTheHandlerThroughTheLoop)
{
    int keyboard[2];
    ASSERT_EQ(pipe(keyboard), 0);
    bios_keyboard_attach(keyboard[0]);
    int w = win_open(10, 5, 30, 15, 10, 0x1F, 20);
    win_select(w);
    win_set_handler(click_handler, w);
    const char report[] = "\033[<2;14;8M\033[<2;14;8m";  // cell 13,7 (0-based)
    ASSERT_EQ(write(keyboard[1], report, sizeof report - 1), ssize_t(sizeof report - 1));
    EXPECT_EQ(wait_event(), 2000 + (7 - 5));
    EXPECT_EQ(clicked_column, 13 - 10);
    // The keyboard lets go of the descriptor before it is closed, so that it does not keep a dead
    // one.
    bios_keyboard_attach(-1);
    close(keyboard[0]);
    close(keyboard[1]);
}

// Mouse events are answered with EVT_NONE, so the loop goes on through the whole drag and ends at
// the x.
int keep_waiting(int event) { return event == 'x' ? 'x' : EVT_NONE; }

TEST_F(Mouse, WholeDragInOneReadStillMovesTheWindow)
{
    int keyboard[2];
    ASSERT_EQ(pipe(keyboard), 0);
    bios_keyboard_attach(keyboard[0]);
    int w = win_open(10, 5, 30, 15, 10, 0x1F, 20);
    win_select(w);
    win_set_handler(keep_waiting, w);
    // Press on the title line (cell 15,4), drag to 18,6, release, then x.
    const char bytes[] = "\033[<0;16;5M\033[<32;19;7M\033[<0;19;7mx";
    // Press, motion and release are there at once. They have to be polled one by one, or the
    // button would be up again before the drag was seen. The x comes last, so the window has
    // settled when wait_event returns.
    ASSERT_EQ(write(keyboard[1], bytes, sizeof bytes - 1), ssize_t(sizeof bytes - 1));
    EXPECT_EQ(wait_event(), 'x');
    EXPECT_EQ(win_find(w)->left, 13);
    EXPECT_EQ(win_find(w)->top, 7);
    EXPECT_EQ(mouse_state.flags, 0);
    bios_keyboard_attach(-1);
    close(keyboard[0]);
    close(keyboard[1]);
}

TEST_F(Mouse, QueueOverflowAppliesTheOldestFirst)
{
    for (int i = 0; i < MOUSEDRV_QUEUE + 3; i++)
        mouse_driver_queue(&console_mouse, MOUSEREPORT{MOUSE_PRESS, MOUSEBTN_RIGHT, 0, int16_t(i), 0});
    EXPECT_EQ(mouse_driver_queued(&console_mouse), MOUSEDRV_QUEUE);
    // When the queue is full, the oldest report is applied to make room, so the three extra ones
    // have pushed three presses through.
    EXPECT_EQ(console_mouse.press_count[MOUSEDRV_BUTTON_RIGHT], 3);
    while (mouse_driver_step(&console_mouse)) {}
    EXPECT_EQ(console_mouse.press_count[MOUSEDRV_BUTTON_RIGHT], MOUSEDRV_QUEUE + 3);
    // The reports differ in column, so ending on the last one, at 8 pixels a cell, shows that the
    // order was kept.
    EXPECT_EQ(console_mouse.x, (MOUSEDRV_QUEUE + 2) * 8);
}

TEST_F(Mouse, PlatformLinksHideThePointerAroundRedraws)
{
    install_console_link(CONSOLELINK_PLATFORM);
    EXPECT_EQ(console_link().hide_mouse, mouse_hide);
    EXPECT_EQ(console_link().show_mouse, mouse_show);
    win_redraw();
    // A redraw hides the pointer and shows it again through the links; an unpaired call would
    // leave the flag changed.
    EXPECT_EQ(mouse_state.flags, MOUSEF_SHOWN);
    install_console_link(CONSOLELINK_ABSENT);
}

}  // namespace
