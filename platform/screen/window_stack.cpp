// The screen set-up and the window stack: opening, closing, ordering,
// moving, focus and the full recomposition.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/context/console_link.h"
#include "platform/context/session_link.h"
#include "platform/screen/render.h"
#include "platform/screen/screen_state.h"
#include "platform/screen/video.h"
#include "platform/screen/window.h"

// No window is open and none is active (-1), as after win_close_all.
SCREENSTATE winscreen = {80, 25, nullptr, nullptr, ' ', 7, nullptr, 0, -1};
// Each slot holds a window id, or -1 for none. win_close resets the slots that name the closed
// window, because ids are given out again and an old entry could then point at a different window.
int16_t console_windows[CONSOLE_WINDOW_SLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
namespace {

// Ids of open windows stay in 0 to 255 and are distinct, so this also bounds the id copy in
// win_notify_all.
constexpr int WIN_ID_LIMIT = 256;

void fatal(int errorlevel, const char* message)
{
    // The program's exit closes the windows itself; the host terminal is let
    // go first, so the message is seen even when no program exit is there.
    render_end();
    session_link().exit_program(errorlevel, message);
    // Reached when exit_program returns. win_init_screen relies on fatal not coming back, since it
    // would go on without a page.
    std::exit(errorlevel);
}

// The window owns all these blocks. Callers unlink it first, because its links cannot be read once
// it is freed.
void free_window(WINDOW* w)
{
    forget_screen_window(w);
    std::free(w->cells);
    std::free(w->extra);
    std::free(w->timers);
    std::free(w->title);
    std::free(w->footer);
    std::free(w);
}

// prev leads towards the top of the stack and next towards the bottom, so a window without prev is
// the top one. Both links are cleared to leave the window ready for link_on_top.
void unlink_window(WINDOW* w)
{
    if (w->prev)
        w->prev->next = w->next;
    else
        winscreen.top = w->next;
    if (w->next) w->next->prev = w->prev;
    w->next = w->prev = nullptr;
}

void link_on_top(WINDOW* w)
{
    w->prev = nullptr;
    w->next = winscreen.top;
    if (winscreen.top) winscreen.top->prev = w;
    winscreen.top = w;
}

WINDOW* bottom_window()
{
    WINDOW* w = winscreen.top;
    while (w && w->next) w = w->next;
    return w;
}

bool covers_screen(const WINDOW* w)
{
    // The right and bottom edges are exclusive: on an 80 by 25 screen a covering window is 0, 0,
    // 80, 25.
    return !(w->flags & WINF_HIDDEN) && w->left == 0 && w->top == 0 && w->right == winscreen.columns &&
           w->bottom == winscreen.rows;
}

void fill_screen_blank() { fill_cells(video_memory(), winscreen.columns * winscreen.rows, ' ', 7); }

// Returns null for null text and also when memory runs out. The window that stores the copy owns
// it, and free_window releases it.
char* copy_text(const char* text)
{
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Frees the stack without calling any handler; win_close_all notifies them beforehand. Numbering
// starts again, so the next window opened gets id 0.
void close_every_window()
{
    while (winscreen.top) {
        WINDOW* w = winscreen.top;
        unlink_window(w);
        free_window(w);
    }
    winscreen.active = -1;
    winscreen.next_id = 0;
    for (int16_t& slot : console_windows) slot = -1;
}

}  // namespace

void screen_hide_mouse() { console_link().hide_mouse(); }

void screen_show_mouse() { console_link().show_mouse(); }

// Needs buf_rows and buf_cols to be set already. On an 80-column screen, edges 70 and 90 become 70
// and 80; with a 5-column buffer the right edge then drops to 75. Swapped edges are put in order
// first, and the left and top edges stay put when the size is cut.
void clip_window_rect(WINDOW* w, int left, int top, int right, int bottom)
{
    left = std::clamp(left, 0, winscreen.columns);
    right = std::clamp(right, 0, winscreen.columns);
    if (right < left) std::swap(left, right);
    top = std::clamp(top, 0, winscreen.rows);
    bottom = std::clamp(bottom, 0, winscreen.rows);
    if (bottom < top) std::swap(top, bottom);
    if (bottom - top > w->buf_rows) bottom = top + w->buf_rows;
    if (right - left > w->buf_cols) right = left + w->buf_cols;
    w->left = static_cast<int16_t>(left);
    w->top = static_cast<int16_t>(top);
    w->right = static_cast<int16_t>(right);
    w->bottom = static_cast<int16_t>(bottom);
}

// A cell is two bytes, the character and then its attribute. The count is in cells, not bytes.
void fill_cells(uint8_t* cells, int count, uint8_t character, uint8_t attr)
{
    for (int i = 0; i < count; ++i) {
        cells[i * 2] = character;
        cells[i * 2 + 1] = attr;
    }
}

int screen_columns() { return winscreen.columns; }
int screen_rows() { return winscreen.rows; }

int get_video_mode()
{
    if (video_columns() == 80 && video_rows() == 50) return -1;
    return video_mode();
}

void set_video_mode(int mode) { video_set_mode(mode); }

void win_init_screen(int desqview)
{
    win_settle_deferred();
    render_set_frame_hook(win_settle_deferred);
    (void)desqview;  // no DESQview on this host: always video memory
    // The windows are closed while the old page and size still stand, since their handlers run on
    // EVT_CLOSE and may redraw.
    if (winscreen.top) win_close_all();
    std::free(winscreen.page);
    winscreen.page = nullptr;
    winscreen.columns = video_columns();
    winscreen.rows = std::max(video_rows(), 25);
    winscreen.paint = video_memory();
    fill_screen_blank();
    size_t bytes = static_cast<size_t>(winscreen.columns) * winscreen.rows * 2;
    winscreen.page = static_cast<uint8_t*>(std::malloc(bytes));
    if (!winscreen.page) fatal(1, "Window error 1\n");
    render_begin();
    render_invalidate();
    render_screen();
}

// An id of -1 finds nothing, so winscreen.active can be passed straight in when no window is
// active.
WINDOW* win_find(int id)
{
    if (id < 0) return nullptr;
    if (id >= WIN_ID_LIMIT) return winscreen.top;
    for (WINDOW* w = winscreen.top; w; w = w->next)
        if (w->id == id) return w;
    return nullptr;
}

WINDOW* win_stack_top() { return winscreen.top; }
int win_active_id() { return winscreen.active; }

// Returns the new id, or -1 on failure. The rectangle is what shows on the screen, while rows and
// columns size the buffer behind it, which may be larger. The window goes on top but is not made
// active; that takes win_select.
int win_open(int left, int top, int right, int bottom, int rows, int frame_attr, int columns)
{
    win_settle_deferred();
    if (!winscreen.page || rows < 1 || columns < 1 || rows > INT16_MAX || columns > INT16_MAX) return -1;
    // Ids of 256 and above would name the topmost window in win_find.
    if (winscreen.next_id >= WIN_ID_LIMIT) return -1;
    // Zeroed memory leaves the title, handler and other pointers null until they are set.
    auto* w = static_cast<WINDOW*>(std::calloc(1, sizeof(WINDOW)));
    if (!w) return -1;
    w->cells = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rows) * static_cast<size_t>(columns) * 2));
    if (!w->cells) {
        std::free(w);
        return -1;
    }
    w->buf_rows = static_cast<int16_t>(rows);
    w->buf_cols = static_cast<int16_t>(columns);
    clip_window_rect(w, left, top, right, bottom);
    w->frame_attr = static_cast<uint8_t>(frame_attr);
    w->flags = WINF_EMULATE;
    w->attr = 3;
    fill_cells(w->cells, rows * columns, ' ', 3);
    w->id = static_cast<int16_t>(winscreen.next_id++);
    link_on_top(w);
    win_paint_window(w);
    char id_text[8];
    std::snprintf(id_text, sizeof id_text, "%d", w->id);
    // The id serves as the title until the caller sets another. This call also recomposes the
    // screen.
    win_set_title(w->id, id_text, frame_attr);
    return w->id;
}

void win_set_title(int id, const char* text, int attr)
{
    win_settle_deferred();
    WINDOW* w = win_find(id);
    if (!w) return;
    std::free(w->title);
    w->title = copy_text(text);
    w->title_attr = static_cast<uint8_t>(attr);
    win_redraw();
}

void win_set_footer(int id, const char* text, int attr)
{
    win_settle_deferred();
    WINDOW* w = win_find(id);
    if (!w) return;
    std::free(w->footer);
    w->footer = copy_text(text);
    w->footer_attr = static_cast<uint8_t>(attr);
    win_redraw();
}

void win_redraw()
{
    win_settle_deferred();
    WINDOW* w0 = win_find(0);
    // A lock on window 0 holds back recomposition for the whole stack. Changes made meanwhile stay
    // in the windows and appear with the next redraw after the lock is lifted.
    if (w0 && w0->refresh_lock == WIN_REFRESH_LOCKED) return;
    if (!winscreen.page) return;
    screen_hide_mouse();
    // Painting is turned to the page so that half-built states stay off the screen.
    // win_place_cursor compares this pointer with video memory and does not render while they
    // differ.
    winscreen.paint = winscreen.page;
    fill_cells(winscreen.page, winscreen.columns * winscreen.rows, winscreen.backdrop_char, winscreen.backdrop_attr);
    WINDOW* start = nullptr;
    // Looks from the top for the first visible window that fills the screen. Whatever lies below
    // it cannot be seen, so painting starts there, or at the bottom window if there is none.
    for (WINDOW* w = winscreen.top; w; w = w->next)
        if (covers_screen(w)) {
            start = w;
            break;
        }
    if (!start) start = bottom_window();
    // Going along prev paints from low to high, so upper windows overwrite the ones they overlap.
    for (WINDOW* w = start; w; w = w->prev) {
        win_paint_window(w);
        if (w->flags & WINF_ACTIVE) win_place_cursor(w);
    }
    winscreen.paint = video_memory();
    std::memcpy(video_memory(), winscreen.page, static_cast<size_t>(winscreen.columns) * winscreen.rows * 2);
    screen_show_mouse();
    render_screen();
}

void win_set_backdrop(int character, int attr)
{
    win_settle_deferred();
    winscreen.backdrop_char = static_cast<uint8_t>(character);
    winscreen.backdrop_attr = static_cast<uint8_t>(attr);
    win_redraw();
}

void win_close(int id)
{
    win_settle_deferred();
    WINDOW* w = win_find(id);
    if (!w) return;
    for (int16_t& slot : console_windows)
        if (slot == w->id) slot = -1;
    if (winscreen.active == w->id || (w->flags & WINF_ACTIVE)) {
        w->flags &= static_cast<uint16_t>(~WINF_ACTIVE);
        // The window just below inherits the focus, or the one above if this was the bottom one.
        // It must be picked before unlink_window clears the links.
        WINDOW* heir = w->next ? w->next : w->prev;
        if (heir) {
            heir->flags |= WINF_ACTIVE;
            winscreen.active = heir->id;
        } else {
            winscreen.active = -1;
        }
    }
    unlink_window(w);
    free_window(w);
    // Numbering continues after the highest id left. With 0, 1 and 2 open, closing 2 makes 2 the
    // next id, while closing 1 leaves it at 3.
    int highest = -1;
    for (WINDOW* o = winscreen.top; o; o = o->next) highest = std::max<int>(highest, o->id);
    winscreen.next_id = highest + 1;
    win_redraw();
}

// Moves the focus only; the stacking order changes through win_raise.
void win_select(int id)
{
    win_settle_deferred();
    WINDOW* w = win_find(id);
    if (!w) return;
    for (WINDOW* o = winscreen.top; o; o = o->next) o->flags &= static_cast<uint16_t>(~WINF_ACTIVE);
    w->flags |= WINF_ACTIVE;
    winscreen.active = w->id;
    // w is not used after this call, so the handler may close its own window.
    if (w->handler) w->handler(EVT_SELECT);
    win_redraw();
}

void win_raise(int id)
{
    win_settle_deferred();
    WINDOW* w = win_find(id);
    if (!w || w == winscreen.top) return;
    unlink_window(w);
    link_on_top(w);
    win_redraw();
}

void win_scroll_view(int id, int columns, int rows)
{
    win_settle_deferred();
    WINDOW* w = win_find(id);
    if (!w) return;
    int width = w->right - w->left, height = w->bottom - w->top;
    // Keeps the view inside the buffer: 80 buffer columns shown 60 wide allow view_x up to 20. The
    // lower bound of 0 is applied last.
    int vx = std::min(w->view_x + columns, w->buf_cols - width);
    int vy = std::min(w->view_y + rows, w->buf_rows - height);
    w->view_x = static_cast<int16_t>(std::max(0, vx));
    w->view_y = static_cast<int16_t>(std::max(0, vy));
    screen_hide_mouse();
    win_paint_content(w);
    win_place_cursor(w);
    screen_show_mouse();
    render_screen();
}

void win_hide_all()
{
    win_settle_deferred();
    for (WINDOW* w = winscreen.top; w; w = w->next) w->flags |= WINF_HIDDEN;
    win_redraw();
}

void win_show_all()
{
    win_settle_deferred();
    for (WINDOW* w = winscreen.top; w; w = w->next) w->flags &= static_cast<uint16_t>(~WINF_HIDDEN);
    win_redraw();
}

int win_move(int id, int left, int top, int right, int bottom)
{
    win_settle_deferred();
    WINDOW* w = win_find(id);
    if (!w) return -1;
    clip_window_rect(w, left, top, right, bottom);
    win_redraw();
    return 0;
}

void win_set_handler(int (*handler)(int), int id)
{
    WINDOW* w = win_find(id);
    if (w) w->handler = handler;
}

// The active window's handler has the final say on the key, and its result is returned. Without an
// active window or a handler, the session gets the key.
int win_dispatch_key(int key)
{
    WINDOW* w = win_find(winscreen.active);
    if (w && w->handler) return w->handler(key);
    return session_link().window_key(key);
}

void win_notify_all(int event)
{
    win_settle_deferred();
    // A handler may close windows: walk a copy of the ids, top first.
    int ids[WIN_ID_LIMIT];
    int n = 0;
    for (WINDOW* w = winscreen.top; w && n < WIN_ID_LIMIT; w = w->next) ids[n++] = w->id;
    for (int i = 0; i < n; ++i) {
        // Looked up again by id, because a handler called earlier in this loop may have closed the
        // window and freed its memory.
        WINDOW* w = win_find(ids[i]);
        if (w && w->handler) w->handler(event);
    }
}

void win_close_all()
{
    win_settle_deferred();
    // Handlers hear of the closing while their windows and contents still exist; the memory goes
    // only afterwards.
    win_notify_all(EVT_CLOSE);
    close_every_window();
    fill_screen_blank();
    render_screen();
}
