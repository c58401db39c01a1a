// Text windows of the local console: the WINDOW record, the window stack,
// the per-window terminal emulation (ANSI and Avatar) and the painter.
//
// Windows paint into the video cell buffer (platform/screen/video.h); the
// renderer (platform/screen/render.h) carries changed cells to the host
// terminal. All text here is CP437.
#pragma once

#include <cstddef>
#include <cstdint>

struct WINDOW;

// One timed-callback slot of a window. Slots are numbered from 1 by the
// timer interface; a new slot is {null, 0, -1}. A slot is due when
// now - last_run >= interval (signed 32-bit seconds).
struct WINTIMER {
    int (*callback)();
    int32_t last_run;
    int32_t interval;
};

// Event values exchanged with window handlers and wait loops. Keys are
// below 1024 (extended keys are 256 + BIOS scan code).
constexpr int EVT_INIT = 1024;
constexpr int EVT_NONE = 1025;
constexpr int EVT_CHANGED = 1026;
constexpr int EVT_SELECT = 1027;
constexpr int EVT_CLICK = 1028;
constexpr int EVT_CLOSE = -1;

// WINDOW.flags
constexpr uint16_t WINF_ACTIVE = 0x0001;    // focus: cursor shown, double frame
constexpr uint16_t WINF_INSERT = 0x0002;    // Avatar insert mode
constexpr uint16_t WINF_EMULATE = 0x0004;   // terminal emulation on
constexpr uint16_t WINF_ARRANGE = 0x0008;   // sysop is arranging the window
constexpr uint16_t WINF_NOSCROLL = 0x0010;  // line feed on last row stays
constexpr uint16_t WINF_HIDDEN = 0x0080;

// Value of refresh_lock in window 0 that suspends win_redraw.
constexpr int16_t WIN_REFRESH_LOCKED = 128;

constexpr int WIN_ESC_BUF_SIZE = 260;
// Bytes of an escape or Avatar sequence kept at most in esc_buf.
constexpr int WIN_ESC_MAX = 257;

constexpr int CONSOLE_WINDOW_SLOTS = 14;

// Heap record, zeroed at creation. Not a file record: field order is the
// designed one, layout is the compiler's. Rectangles are screen cells,
// right/bottom exclusive; the frame lies one cell outside the content.
// The cell buffer is buf_rows x buf_cols cells of {character, attribute}.
struct WINDOW {
    int16_t left, top;
    int16_t right, bottom;
    int16_t user_x, user_y;  // owner's words; also the ANSI saved cursor
    int16_t cur_x, cur_y;    // cursor in the buffer, 0-based
    int16_t view_x, view_y;  // first buffer column and row shown
    int16_t keep_rows;       // top rows that never scroll away
    uint8_t* cells;
    uint8_t frame_attr;  // 0 = no frame and no shadow
    uint8_t attr;        // current text attribute
    int16_t buf_rows, buf_cols;
    int16_t id;
    int16_t esc_len;       // 0 = not inside a sequence
    int16_t refresh_lock;  // window 0 only: WIN_REFRESH_LOCKED
    // The sequence being received. While esc_len is 0 its first two words
    // hold the buffer column and row of the last right click.
    uint8_t esc_buf[WIN_ESC_BUF_SIZE];
    uint16_t flags;       // WINF_*
    WINDOW* next;         // window below; null at the bottom
    WINDOW* prev;         // window above; null for the topmost
    void* extra;          // owner's heap block, freed with the window
    int (*handler)(int);  // event or key in, event or key out
    int16_t timer_count;
    WINTIMER* timers;  // timer_count slots (heap, malloc'd)
    char* title;
    char* footer;
    uint8_t title_attr, footer_attr;
};

// Window ids the console remembers (slot 0 = the terminal window); -1 =
// none. All -1 at start and after win_close_all.
extern int16_t console_windows[CONSOLE_WINDOW_SLOTS];

// ---- screen set-up --------------------------------------------------------

// desqview: always 0 on this host (no DESQview).
void win_init_screen(int desqview);
void fill_cells(uint8_t* cells, int count, uint8_t character, uint8_t attr);
// -1 when the screen is 80x50, else the current video mode.
int get_video_mode();
// -1: 80-column colour text with 50 rows; else that mode (3 = 80x25
// colour, 7 = 80x25 monochrome, 1 = 40x25 colour).
void set_video_mode(int mode);
int screen_columns();
int screen_rows();

// ---- the stack ------------------------------------------------------------

WINDOW* win_find(int id);
// Topmost window (head of the stack), null when none is open.
WINDOW* win_stack_top();
// Id of the window with the focus; -1 after win_close_all.
int win_active_id();
int win_open(int left, int top, int right, int bottom, int rows, int frame_attr, int columns);
void win_set_title(int id, const char* text, int attr);
void win_set_footer(int id, const char* text, int attr);
void win_redraw();
void win_set_backdrop(int character, int attr);
void win_close(int id);
void win_select(int id);
void win_raise(int id);
void win_scroll_view(int id, int columns, int rows);
int win_arrange_key(int key);
void win_hide_all();
// Every window shown again after win_hide_all.
void win_show_all();
int win_move(int id, int left, int top, int right, int bottom);
int win_get_attr(int id);
void win_set_attr(int id, int attr);
int win_where_x(int id);
int win_where_y(int id);
void win_goto_xy(int id, int column, int row);
void win_sync_cursor(WINDOW* w);
void win_place_cursor(WINDOW* w);
// The same, drawing the console's frame at most once per RENDER_PACE_MS
// (render_screen_paced): for the caller's text, which may arrive faster
// than a console shows it.
void win_place_cursor_paced(WINDOW* w);
void win_puts(int id, const char* text);
void win_printf(int id, const char* format, ...) __attribute__((format(printf, 2, 3)));
void win_clear_eol(int id);
void win_print_label(int id, const char* format, ...) __attribute__((format(printf, 2, 3)));
void win_set_handler(int (*handler)(int), int id);
int win_dispatch_key(int key);
void win_notify_all(int event);
void win_close_all();
void win_read_row(WINDOW* w, int column, int count, char* buffer);
// kind: 0 any character, 1 digits only, 2 digits and '-'.
int win_edit_key(WINDOW* w, int key, int field_column, int field_width, int kind);

// ---- emulation and painting -----------------------------------------------

void win_put_char(WINDOW* w, uint8_t byte);
// The work the last outermost Avatar ^V^Y did, in the units of its budget:
// pattern bytes fed plus cells written, moved or blanked.
long win_last_repeat_work();
// The same as win_put_char for each byte in turn, with runs of printable
// bytes on one row written and shown at once. It stops before a byte when
// the cursor's column is stop_column or more; returns the bytes taken.
size_t win_put_text(WINDOW* w, const uint8_t* bytes, size_t count, int stop_column);
// rows: 0 cursor check only; n > 0 buffer rows n-1 to the view's bottom;
// -n buffer row n-1 only.
void win_repaint_rows(int rows, WINDOW* w);
void win_paint_content(WINDOW* w);
// Repaints held back over a run of writes to one window: from
// win_hold_repaint(w) to win_release_repaint(w), the rows that
// win_repaint_rows is asked to repaint for w (the emulation's included)
// are only noted, with the view still following the cursor, and they are
// painted once at the release from the cells and the view as they then
// are. Cells written straight to the screen still go at once. The screen
// ends as it would without the hold, provided nothing else paints, reads
// the screen or changes the window stack in between.
void win_hold_repaint(WINDOW* w);
void win_release_repaint(WINDOW* w);
void win_paint_window(WINDOW* w);
// Cells left for later over a run of writes to one window: from
// win_defer_cells(w) to win_settle_cells(w), win_put_char and win_put_text
// on w keep its cursor, colour, sequence, insert mode and view exactly as
// they would, but write neither its cells nor the screen. The settle brings
// both to what writing every byte would have left, replaying only the bytes
// from the last point after which every row of the buffer was written anew
// (so its cost is bounded by about two buffers of text, not by the run).
// One window at a time: deferring another settles the first. The deferral
// may outlast the run: every other call of this library that reads or
// paints cells, draws a frame or changes the window stack settles it
// first (win_settle_deferred), and so must code that reads or writes a
// window's cells itself.
void win_defer_cells(WINDOW* w);
void win_settle_cells(WINDOW* w);
// Settles the window whose cells are deferred, if there is one.
void win_settle_deferred();
// True while w's cells are deferred: its emulation keeps the cursor,
// colour, sequence and view but writes no cells and no screen.
bool win_cells_deferred(const WINDOW* w);
// A run of writes to w that its writer settles at the end (the blocks of
// one display file): the output engine leaves w's cells deferred from one
// block to the next; a look in between settles them, and the next block
// defers them again.
void win_begin_run(WINDOW* w);
void win_end_run(WINDOW* w);
bool win_in_run(const WINDOW* w);
// The output engine's plain text on the window whose cells are deferred:
// win_take_plain takes from `text` what win_put_text would take there
// without writing a cell (text, colour changes, and each LF as CR LF, as a
// terminal in newline mode does), stopping before anything else, at the
// stop column, or where `take` has no more room. What it took goes to
// take->out as the window saw it, CR LF and all. Returns the bytes of text
// taken; 0 when the window is not deferred or its state asks for
// win_put_text.
struct PLAINTAKE {
    uint8_t* out;
    size_t room;            // bytes out has room for
    size_t newline_room;    // an LF is taken only while its CR LF ends within this
    size_t newlines;        // LFs that may be taken; counted down
    size_t written;         // set: bytes written to out
    size_t newlines_taken;  // set: LFs taken
};
size_t win_take_plain(WINDOW* w, const uint8_t* text, size_t count, int stop_column, PLAINTAKE* take);
