/*
 * Places the windows of the console: the terminal window in slot 0 and the panels around it.
 * console_windows holds one window id per slot and is shared by these functions, so slot 0 has to
 * be filled by init_console or open_console_panel before a panel can be fitted beside it. With a
 * caller on line, open_console_panel asks place_panel for the space the terminal leaves free;
 * otherwise it centres the panel. layout_console_panels runs the sequence for slots 0 and 1 and
 * settles which window ends up in front.
 */
#include "session/startup/console_panels.h"

#include "platform/screen/render.h"
#include "platform/screen/video.h"
#include "platform/screen/window.h"
#include "platform/terminal/output_engine.h"
#include "store/records/runstate.h"

namespace {

int (*wfc_window_handler)(int event) = nullptr;
bool waiting_started = false;

struct SLOTSHAPE {
    int frame_attr;
    int rows;  // 0 = the terminal rows
    int width;
};

const SLOTSHAPE SLOT_SHAPES[CONSOLE_PANEL_SLOTS] = {
    {0x0F, 0, 80}, {0x0E, 25, 60}, {0x00, 1, 80}, {0x0A, 21, 80}, {0x09, 11, 80}, {0x0D, 25, 80},
};

constexpr int TERMINAL_BUFFER_ROWS = 50;

bool caller_on_line()
{
    const RUNSTATE& rs = run_state();
    return rs.runopts.activity >= 107 && !rs.session.logged_off;
}

// One number with two uses: the capacity that check_panel_fits demands, and the cell, counted from
// 1, in which place_panel puts the panel. Slots 1 and 2 share cell 4.
int panel_need(int slot)
{
    switch (slot) {
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    default: return 4;
    }
}

void clamp(int* v, int lo, int hi)
{
    if (*v < lo) *v = lo;
    if (*v > hi) *v = hi;
}

}  // namespace

void init_console(int keep_mode)
{
    RUNSTATE& rs = run_state();
    if (keep_mode == 0 && rs.config.video_mode > 0) set_video_mode(rs.config.video_mode);
    // A repeated call keeps the open windows: it returns before the screen would be set up again.
    if (console_windows[0] > 0 && win_find(console_windows[0])) return;
    win_init_screen(0);
    int id = win_open(0, 0, 80, 25, TERMINAL_BUFFER_ROWS, SLOT_SHAPES[0].frame_attr, 80);
    // Stored before set_screen_rows, which looks the terminal window up in console_windows.
    console_windows[0] = int16_t(id);
    set_screen_rows(25);
    if (id > 0) win_select(id);
}

void clear_terminal_window()
{
    if (console_windows[0] <= 0) return;
    WINDOW* w = win_find(console_windows[0]);
    if (w == nullptr) return;
    // A sequence the caller's output left unfinished would take the clear
    // in as its own bytes.
    w->esc_len = 0;
    win_set_attr(w->id, 7);
    win_puts(w->id, "\x1b[2J");
}

void set_screen_rows(int rows)
{
    clamp(&rows, 8, 50);
    RUNSTATE& rs = run_state();
    rs.runopts.term_rows = int16_t(rows);
    WINDOW* w = win_find(console_windows[0]);
    if (w && w->top + rows > screen_rows())
        win_move(w->id, w->left, 0, w->right, rows < screen_rows() ? rows : screen_rows());
    set_page_length(uint8_t(rows - 1), 1);
}

int check_panel_fits(int slot, int terminal_id)
{
    if (slot == 0) return 1;
    WINDOW* t = win_find(terminal_id);
    if (t == nullptr) return 0;
    int free_cols = screen_columns() - t->right;
    int free_rows = screen_rows() - t->bottom;
    // Capacity counts blocks of 4 by 4 cells, or steps of 4 along one side when the other has no
    // room. With the terminal ending at column 80 and row 25, an 80 by 50 screen gives 25 / 4 = 6
    // and every panel fits; 80 by 25 gives 0.
    int capacity = free_cols / 4;
    if (capacity == 0)
        capacity = free_rows / 4;
    else if (free_rows / 4 != 0)
        capacity *= free_rows / 4;
    return capacity >= panel_need(slot) ? 1 : 0;
}

void place_panel(int slot, int terminal_id, int* left, int* top, int* right, int* bottom)
{
    WINDOW* t = win_find(terminal_id);
    int cols = screen_columns();
    int rows = screen_rows();
    if (t == nullptr || !check_panel_fits(slot, terminal_id)) {
        *left = 0, *top = 0, *right = cols, *bottom = rows;
        return;
    }
    int k = panel_need(slot);
    int g = k - 1;
    int free_cols = cols - t->right;
    int free_rows = rows - t->bottom;
    // No room at the right: two rows of two cells below the terminal. On an 80 by 50 screen with
    // the terminal ending at row 25, slot 1 has g = 3, so top is 25 + 12 + 2 = 39, bottom 49, left
    // 41 and right 79.
    if (free_cols < 8) {
        *top = t->bottom + (free_rows / 2) * (g / 2) + 2;
        *bottom = *top + free_rows / 2 - 2;
        *left = (cols / 2) * (g % 2) + 1;
        *right = *left + cols / 2 - 2;
    } else if (free_rows < 8) {
        // No room below: four bands at the right. With 25 rows h is 6, and slot 1 runs from row 19
        // to 23.
        int h = rows / 4;
        *left = t->right + 2, *right = cols - 1;
        *top = g * h + 1, *bottom = k * h - 1;
    } else if (k == 1) {
        *left = 1, *right = 80, *top = t->bottom + 2, *bottom = rows - 1;
    } else {
        int h = rows / 3;
        *left = t->right + 2, *right = cols - 1;
        *top = h * (k - 2) + 1, *bottom = g * h - 1;
    }
    if (*bottom > rows - 1) *bottom = rows - 1;
    if (*right > cols - 1) *right = cols - 1;
}

int open_console_panel(int slot)
{
    if (slot < 0 || slot >= CONSOLE_PANEL_SLOTS) return 0;
    const SLOTSHAPE& shape = SLOT_SHAPES[slot];
    int width = shape.width;
    int height = shape.rows ? shape.rows : run_state().runopts.term_rows;
    int cols = screen_columns(), rows = screen_rows();
    int left, top, right, bottom;
    if (slot == 0) {
        left = cols <= 80 ? 0 : 1, top = cols <= 80 ? 0 : 1;
        right = cols <= 80 ? cols : 81;
        bottom = top + height;
        if (bottom > rows) bottom = rows;
    } else if (caller_on_line()) {
        place_panel(slot, console_windows[0], &left, &top, &right, &bottom);
        if (right - left > width) right = left + width;
        if (bottom - top > height) bottom = top + height;
    } else {
        left = (cols - width) / 2, right = left + width;
        top = (rows - height) / 2, bottom = top + height;
    }
    int id = console_windows[slot];
    if (id > 0 && win_find(id)) {
        win_find(id)->frame_attr = uint8_t(shape.frame_attr);
        if (win_active_id() != id) {
            win_raise(id);
            win_select(id);
        }
        win_move(id, left, top, right, bottom);
        return 0;
    }
    id = win_open(left, top, right, bottom, height, shape.frame_attr, width);
    if (id <= 0) {
        console_windows[slot] = -1;
        return 0;
    }
    console_windows[slot] = int16_t(id);
    win_raise(id);
    win_select(id);
    // 1 means that a window was newly opened; one that was there already, or a failure, has
    // returned 0 above.
    return 1;
}

void toggle_blink()
{
    video_set_blink(video_blink() ? 0 : 1);
    render_invalidate();
}

void install_wfc_window_handler(int (*handler)(int event)) { wfc_window_handler = handler; }

// Takes effect at the next layout_console_panels, which is where the handler is attached to the
// window.
void start_wfc_window_keys() { waiting_started = true; }

void layout_console_panels()
{
    RUNSTATE& rs = run_state();
    // The terminal comes first, because the fit of panel 1 is measured against its window.
    open_console_panel(0);
    bool on_line = caller_on_line();
    if (on_line && !check_panel_fits(1, console_windows[0])) {
        if (console_windows[1] > 0 && win_find(console_windows[1])) win_close(console_windows[1]);
        console_windows[1] = -1;
    } else {
        open_console_panel(1);
    }
    if (rs.runopts.activity == 1 || rs.session.logged_off) {
        int id = console_windows[1];
        if (id > 0 && win_find(id)) {
            win_raise(id);
            win_select(id);
            if (waiting_started) win_set_handler(wfc_window_handler, id);
        }
    } else if (console_windows[0] > 0) {
        // open_console_panel may have brought panel 1 to the front, so the terminal is raised and
        // selected again.
        win_raise(console_windows[0]);
        win_select(console_windows[0]);
        if (console_windows[1] > 0) win_goto_xy(console_windows[1], 2, 6);
    }
    win_redraw();
}

void editor_label_colors(uint8_t* text_attr, uint8_t* data_attr)
{
    const CONFIG& cfg = run_state().config;
    *text_attr = cfg.colors[COLOR_EDITOR_TEXT];
    *data_attr = cfg.colors[COLOR_EDITOR_DATA];
}
