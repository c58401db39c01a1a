/*
 * Turns mouse driver reports into window actions, with its state kept in mouse_state. Each
 * mouse_poll takes one step of the driver: while a drag runs it goes to poll_drag, which calls
 * mouse_drag_to when the pointer has entered a new cell; otherwise a left press starts a drag and
 * a right press may leave a click in the window's esc_buf. mouse_init must find a driver first,
 * since with the absent or disabled flag set the reports are only thrown away. Driver positions
 * are pixels, while windows are measured in cells.
 */
#include "platform/input/mouse.h"

#include <cstring>

#include "platform/input/mouse_driver.h"
#include "platform/screen/window.h"

MOUSESTATE mouse_state = {MOUSEF_ABSENT, -1, -1, -1};

namespace {

bool mouse_usable() { return (mouse_state.flags & (MOUSEF_ABSENT | MOUSEF_DISABLED)) == 0; }

// Both widths make the screen 640 pixels across at 40 or 80 columns: x = 100 is column 6 at 40
// columns and column 12 at 80.
int cell_width() { return screen_columns() <= 40 ? 16 : 8; }

int column_of(int x) { return x / cell_width(); }

int row_of(int y) { return y / 8; }

// Framed windows are hit on their frame too: columns left-1 to right, rows
// top-1 to bottom.
bool holds_with_frame(const WINDOW* w, int col, int row)
{
    if (w->frame_attr == 0) return col >= w->left && col < w->right && row >= w->top && row < w->bottom;
    return col >= w->left - 1 && col <= w->right && row >= w->top - 1 && row <= w->bottom;
}

bool holds_in_content(const WINDOW* w, int col, int row)
{
    return col >= w->left && col < w->right && row >= w->top && row < w->bottom;
}

WINDOW* topmost_with_frame(int col, int row)
{
    for (WINDOW* w = win_stack_top(); w; w = w->next)
        if (holds_with_frame(w, col, row)) return w;
    return nullptr;
}

WINDOW* topmost_with_content(int col, int row)
{
    for (WINDOW* w = win_stack_top(); w; w = w->next)
        if (holds_in_content(w, col, row)) return w;
    return nullptr;
}

void end_drag()
{
    mouse_state.flags = 0;
    mouse_state.last_column = -1;
    mouse_state.last_row = -1;
    mouse_state.drag_window = -1;
}

int poll_drag()
{
    int16_t x, y;
    uint16_t buttons = mouse_driver_state(&console_mouse, &x, &y);
    if (!(buttons & MOUSEDRV_LEFT)) {
        end_drag();
        return EVT_NONE;
    }
    // A press outside every window still counts as a drag, with no window, until the button is let
    // go.
    if (mouse_state.drag_window < 0) return EVT_NONE;
    if (column_of(x) == mouse_state.last_column && row_of(y) == mouse_state.last_row) return EVT_NONE;
    mouse_drag_to(x, y);
    return EVT_CHANGED;
}

// A left press starts a drag; on a window it raises and selects it and
// decides from where it was pressed whether the drag moves, resizes or
// scrolls. Returns -2 when the press hit no window (the right button is
// still looked at).
int start_drag(int16_t x, int16_t y)
{
    // Hiding comes first because mouse_hide looks at the shown flag, which the next line
    // overwrites.
    mouse_hide();
    mouse_state.flags = MOUSEF_DRAG;
    int col = column_of(x);
    int row = row_of(y);
    mouse_state.last_column = int16_t(col);
    mouse_state.last_row = int16_t(row);
    WINDOW* w = topmost_with_frame(col, row);
    if (!w) {
        mouse_show();
        return -2;
    }
    int id = w->id;
    mouse_state.drag_window = int16_t(id);
    bool framed = w->frame_attr != 0;
    bool on_bottom = framed && row == w->bottom;
    bool on_right = framed && col == w->right;
    win_raise(id);
    if (win_active_id() != id) win_select(id);
    // The bottom line is tested first, so the bottom right corner resizes. Any other spot, inside
    // the window included, leaves both flags clear and means a move.
    if (on_bottom)
        mouse_state.flags |= MOUSEF_RESIZE;
    else if (on_right)
        mouse_state.flags |= MOUSEF_SCROLL;
    return EVT_CHANGED;
}

int poll_right_click()
{
    uint16_t count;
    int16_t x, y;
    mouse_driver_presses(&console_mouse, MOUSEDRV_BUTTON_RIGHT, &count, &x, &y);
    if (count == 0) return EVT_NONE;
    int col = column_of(x);
    int row = row_of(y);
    WINDOW* w = topmost_with_content(col, row);
    // A window whose esc_len is not zero keeps its buffer, and the click is dropped.
    if (!w || w->esc_len != 0) return EVT_NONE;
    // The view offset is added to the place in the window: column 12 with left 10 and view_x 5
    // gives 7.
    int16_t words[2] = {int16_t(col - w->left + w->view_x), int16_t(row - w->top + w->view_y)};
    memcpy(w->esc_buf, words, sizeof words);
    return EVT_CLICK;
}

}  // namespace

void mouse_init()
{
    if (mouse_driver_reset(&console_mouse, screen_columns(), screen_rows()) == 0) {
        mouse_state.flags = MOUSEF_ABSENT;
        return;
    }
    // Clearing the flags must come before mouse_show, which does nothing while the absent flag
    // from start-up is set.
    mouse_state.flags = 0;
    mouse_state.last_column = -1;
    mouse_state.last_row = -1;
    mouse_state.drag_window = -1;
    mouse_show();
    mouse_driver_set_x_range(&console_mouse, 0, cell_width() * screen_columns() - 1);
    mouse_driver_set_y_range(&console_mouse, 0, screen_rows() * 8 - 1);
}

void mouse_show()
{
    if (!mouse_usable() || (mouse_state.flags & MOUSEF_SHOWN)) return;
    mouse_driver_show(&console_mouse);
    mouse_state.flags |= MOUSEF_SHOWN;
}

void mouse_hide()
{
    if (!mouse_usable() || !(mouse_state.flags & MOUSEF_SHOWN)) return;
    mouse_driver_hide(&console_mouse);
    mouse_state.flags &= uint16_t(~MOUSEF_SHOWN);
}

void mouse_disable()
{
    if (mouse_state.flags & MOUSEF_ABSENT) return;
    mouse_hide();
    mouse_state.flags = MOUSEF_DISABLED;
}

void mouse_enable()
{
    if (mouse_state.flags & MOUSEF_ABSENT) return;
    mouse_state.flags = 0;
    mouse_show();
}

int mouse_poll()
{
    if (!mouse_usable()) {
        while (mouse_driver_step(&console_mouse)) {}
        return EVT_NONE;
    }
    mouse_driver_step(&console_mouse);  // one terminal report per look
    if (mouse_state.flags & MOUSEF_DRAG) return poll_drag();
    uint16_t count;
    int16_t x, y;
    mouse_driver_presses(&console_mouse, MOUSEDRV_BUTTON_LEFT, &count, &x, &y);
    if (count > 0) {
        int r = start_drag(x, y);
        if (r != -2) return r;
    }
    return poll_right_click();
}

void mouse_drag_to(int x, int y)
{
    int col = column_of(x);
    int row = row_of(y);
    int dc = col - mouse_state.last_column;
    int dr = row - mouse_state.last_row;
    // Each step is measured from the last cell, and the new one is stored whether or not the
    // window can follow.
    mouse_state.last_column = int16_t(col);
    mouse_state.last_row = int16_t(row);
    WINDOW* w = win_find(mouse_state.drag_window);
    if (!w || w->id != mouse_state.drag_window) return;
    int cols = screen_columns();
    int rows = screen_rows();
    if (mouse_state.flags & MOUSEF_SCROLL) {
        win_scroll_view(w->id, dc, dr);
    } else if (mouse_state.flags & MOUSEF_RESIZE) {
        int right = w->right + dc;
        int bottom = w->bottom + dr;
        // right and bottom lie one past the content, so they may equal the screen size; the
        // content keeps at least one column and one row.
        if (right > w->left && bottom > w->top && right <= cols && bottom <= rows)
            win_move(w->id, w->left, w->top, right, bottom);
    } else {
        int left = w->left + dc, top = w->top + dr;
        int right = w->right + dc, bottom = w->bottom + dr;
        if (left >= 0 && top >= 0 && right <= cols && bottom <= rows) win_move(w->id, left, top, right, bottom);
    }
}
