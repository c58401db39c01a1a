/*
 * A one-line window is opened, edited and closed here, with the console slot as the only link
 * between the steps. The opener stores the window id in the slot, and the key routine finds the
 * window through it for each key. Enter reads the field, closes the window and only then calls the
 * done function of the description.
 */
#include "session/console/line_window.h"

#include <cstdio>
#include <cstring>

#include "platform/input/bios_keys.h"
#include "platform/screen/window.h"
#include "platform/terminal/terminal_context.h"

namespace {

int slot_window(int slot) { return console_windows[slot]; }

// The field's text without its trailing blanks.
void read_field(int slot, int column, int width, char* out)
{
    WINDOW* w = win_find(slot_window(slot));
    // The result is an empty string when the slot has no window, so the caller can use it either
    // way.
    out[0] = '\0';
    if (!w) return;
    win_read_row(w, column, width, out);
    out[width] = '\0';
    for (size_t n = std::strlen(out); n > 0 && out[n - 1] == ' '; --n) out[n - 1] = '\0';
}

}  // namespace

int open_line_window(int slot, int top, int frame, const char* label, const char* text, int column, int width,
                     int (*handler)(int))
{
    int right = screen_columns();
    int id = win_open(0, top, right, top + 1, 1, frame, right);
    if (id < 0) return -1;
    console_windows[slot] = int16_t(id);
    win_set_handler(handler, id);
    win_goto_xy(id, 1, 1);
    win_puts(id, label);
    win_goto_xy(id, column + 1, 1);
    char shown[LINE_WINDOW_FIELD_MAX + 1];
    std::snprintf(shown, sizeof shown, "%.*s", width, text);
    win_puts(id, shown);
    win_select(id);
    win_raise(id);
    WINDOW* w = win_find(id);
    // cur_x counts from 0 while win_goto_xy counts from 1. With column 3 and a text of 12
    // characters the text starts at position 4 and the cursor is set to 15, right behind it.
    w->cur_x = int16_t(column + std::strlen(shown));
    win_sync_cursor(w);
    return id;
}

void close_slot_window(int slot)
{
    int id = slot_window(slot);
    if (id < 0) return;
    console_windows[slot] = -1;
    win_close(id);
    win_select(term_window_id());
}

int line_window_key(const LINEWINDOW& lw, int key)
{
    if (key == EVT_INIT || key == EVT_SELECT || key == EVT_CHANGED || key == EVT_CLICK) return EVT_NONE;
    if (key == EVT_CLOSE || key == BIOS_KEY_ESC) {
        close_slot_window(lw.slot);
        return EVT_NONE;
    }
    if (key == BIOS_KEY_ENTER) {
        char text[LINE_WINDOW_FIELD_MAX + 1];
        // The text has to be read while the window still exists. The window is gone before done
        // runs, so done may open another in the same slot.
        read_field(lw.slot, lw.column, lw.width, text);
        close_slot_window(lw.slot);
        return lw.done(text);
    }
    int r = win_edit_key(win_find(slot_window(lw.slot)), key, lw.column, lw.width, 0);
    // A key the field editor hands back unchanged is dropped here, so it does not travel on to
    // other key handling.
    return r == key ? EVT_NONE : r;
}
