// Text into windows, the cursor, and the small editors that work on a
// window's own cells.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/context/console_link.h"
#include "platform/context/session_link.h"
#include "platform/screen/render.h"
#include "platform/screen/screen_state.h"
#include "platform/screen/video.h"
#include "platform/screen/window.h"

namespace {

// BIOS keys (256 + scan code) the arrangement and field keys use.
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_ENTER = 13;
// Codes from 256 up cannot collide with the character codes up to 255 that apply_edit_key inserts.
constexpr int KEY_SHIFT_TAB = 256 + 0x0F;
constexpr int KEY_HOME = 256 + 0x47;
constexpr int KEY_UP = 256 + 0x48;
constexpr int KEY_LEFT = 256 + 0x4B;
constexpr int KEY_RIGHT = 256 + 0x4D;
constexpr int KEY_END = 256 + 0x4F;
constexpr int KEY_DOWN = 256 + 0x50;
constexpr int KEY_PGDN = 256 + 0x51;
constexpr int KEY_DEL = 256 + 0x53;
constexpr int KEY_CTRL_LEFT = 256 + 0x73;
constexpr int KEY_CTRL_RIGHT = 256 + 0x74;
constexpr int KEY_CTRL_END = 256 + 0x75;

constexpr int PRINTF_BUFFER = 300;
constexpr int READ_ROW_WIDTH = 80;

// Formats as win_printf does: a format without '%', or whose first '%' is
// doubled, stands as it is; "%s" is its argument. Returns the text to write.
const char* format_text(char* buffer, const char* format, va_list args)
{
    // The result may point at the format, at the argument or into buffer, so callers use it while
    // all three are alive. For example, "50%% of %d" comes back unchanged and no argument is read.
    const char* percent = std::strchr(format, '%');
    if (!percent || percent[1] == '%') return format;
    if (std::strcmp(format, "%s") == 0) {
        const char* text = va_arg(args, const char*);
        return text ? text : "";
    }
    // Formatted output is cut to 299 characters and a terminating zero.
    std::vsnprintf(buffer, PRINTF_BUFFER, format, args);
    return buffer;
}

// Reads on the cursor's row, so the field being edited always lies on that row.
uint8_t cell_char(WINDOW* w, int column) { return buffer_cell(w, column, w->cur_y)[0]; }

// Column just past the last non-blank cell of the field.
int field_text_end(WINDOW* w, int start, int width)
{
    // Blanks inside the text count, trailing ones do not. A field at column 10, 8 wide and holding
    // "AB C", gives 14; an all-blank field gives its start.
    int end = start + width;
    while (end > start && cell_char(w, end - 1) == ' ') --end;
    return end;
}

// Field text goes through the window's own emulation, so that its cells
// hold the text and the screen shows it.
// A cell in the last column would wrap the cursor and could scroll the
// window, so the row and the scroll flag are kept around the write.
void write_char_at(WINDOW* w, int column, uint8_t c)
{
    int16_t row = w->cur_y;
    uint16_t flags = w->flags;
    w->flags |= WINF_NOSCROLL;
    w->cur_x = static_cast<int16_t>(column);
    win_put_char(w, c);
    // Puts back only the scroll bit, so other flag changes made by win_put_char survive. The
    // column is not restored; callers set cur_x when they have finished writing.
    w->flags = static_cast<uint16_t>((w->flags & ~WINF_NOSCROLL) | (flags & WINF_NOSCROLL));
    w->cur_y = row;
}

// Rewrites cells [from, to) from the characters they should hold, then puts
// the cursor at `cursor`.
void rewrite_span(WINDOW* w, int from, const uint8_t* text, int count, int cursor)
{
    for (int i = 0; i < count; ++i) write_char_at(w, from + i, text[i]);
    w->cur_x = static_cast<int16_t>(cursor);
}

// Kind 1 takes digits, kind 2 digits and a minus sign at any position, and other kinds take every
// character.
bool kind_allows(int kind, int key)
{
    if (kind == 1) return key >= '0' && key <= '9';
    if (kind == 2) return (key >= '0' && key <= '9') || key == '-';
    return true;
}

int edit_backspace(WINDOW* w, int start, int width)
{
    int x = w->cur_x;
    if (x <= start) return EVT_CHANGED;
    // Shifts the tail left over the removed character and blanks the cell it vacates. With "ABCD"
    // at column 10 and the cursor at 12, "CD" and a blank are written from 11, giving "ACD" with
    // the cursor at 11.
    int end = field_text_end(w, start, width);
    uint8_t text[256];
    int n = 0;
    // The tail is copied out first, since rewriting changes the same cells. Stopping at 255 leaves
    // room for the closing blank.
    for (int c = x; c < end && n < 255; ++c) text[n++] = cell_char(w, c);
    text[n++] = ' ';
    rewrite_span(w, x - 1, text, std::min(n, start + width - (x - 1)), x - 1);
    return EVT_CHANGED;
}

int edit_delete(WINDOW* w, int start, int width)
{
    int x = w->cur_x;
    int end = field_text_end(w, start, width);
    uint8_t text[256];
    int n = 0;
    for (int c = x + 1; c < end && n < 255; ++c) text[n++] = cell_char(w, c);
    text[n++] = ' ';
    // The limit keeps the closing blank inside the field. With the cursor just past the last field
    // cell, the count is 0 and nothing is written.
    rewrite_span(w, x, text, std::min(n, start + width - x), x);
    return EVT_CHANGED;
}

int edit_insert(WINDOW* w, int key, int start, int width)
{
    int x = w->cur_x;
    // Just past the field there is no cell to fill, so the key is used up without effect.
    if (x >= start + width) return EVT_NONE;
    int end = field_text_end(w, start, width);
    if (end >= start + width) end = start + width - 1;  // the last character drops off
    uint8_t text[256];
    int n = 0;
    text[n++] = static_cast<uint8_t>(key);
    // In a full field 4 wide at column 10, holding "ABCD", typing X at column 11 writes "XBC" from
    // there. The field becomes "AXBC" and the cursor moves to 12.
    for (int c = x; c < end && n < 255; ++c) text[n++] = cell_char(w, c);
    rewrite_span(w, x, text, n, x + 1);
    return EVT_CHANGED;
}

int edit_clear_to_end(WINDOW* w, int start, int width)
{
    int x = w->cur_x;
    int end = field_text_end(w, start, width);
    for (int c = x; c < end; ++c) write_char_at(w, c, ' ');
    w->cur_x = static_cast<int16_t>(x);
    return EVT_NONE;
}

// EVT_NONE and EVT_CHANGED mean the key was handled here. Any other result is a key for the
// caller: Tab and Shift-Tab come back as Right and Left, while unknown keys and characters the
// kind refuses come back unchanged.
int apply_edit_key(WINDOW* w, int key, int start, int width, int kind)
{
    switch (key) {
    case KEY_BACKSPACE: return edit_backspace(w, start, width);
    case KEY_TAB: return KEY_RIGHT;
    case KEY_SHIFT_TAB: return KEY_LEFT;
    case KEY_HOME: w->cur_x = static_cast<int16_t>(start); return EVT_NONE;
    case KEY_END: w->cur_x = static_cast<int16_t>(field_text_end(w, start, width)); return EVT_NONE;
    case KEY_LEFT:
        if (w->cur_x > start) --w->cur_x;
        return EVT_NONE;
    case KEY_RIGHT:
        // The cursor may go one cell past the text, where typing appends, but no further.
        if (w->cur_x < field_text_end(w, start, width)) ++w->cur_x;
        return EVT_NONE;
    case KEY_DEL: return edit_delete(w, start, width);
    case KEY_CTRL_END: return edit_clear_to_end(w, start, width);
    default: break;
    }
    bool printable = (key >= 32 && key <= 255) || key == 28;
    if (printable && kind_allows(kind, key)) return edit_insert(w, key, start, width);
    return key;
}

// Moves both opposite edges together, so the size is kept. The caller checks the screen border
// first.
void move_rect(WINDOW* w, int dx, int dy)
{
    w->left = static_cast<int16_t>(w->left + dx);
    w->right = static_cast<int16_t>(w->right + dx);
    w->top = static_cast<int16_t>(w->top + dy);
    w->bottom = static_cast<int16_t>(w->bottom + dy);
}

// Z: the largest rectangle the buffer and the screen allow, moving up/left
// as far as needed.
void full_size(WINDOW* w)
{
    // On a 25-row screen, a 20-row buffer with its top at 10 moves up to 5 and ends at 25. A
    // 50-row buffer goes to the top and shows 25 rows.
    int top = w->top;
    while (top > 0 && top + w->buf_rows > winscreen.rows) --top;
    int left = w->left;
    while (left > 0 && left + w->buf_cols > winscreen.columns) --left;
    w->top = static_cast<int16_t>(top);
    w->bottom = static_cast<int16_t>(std::min(top + w->buf_rows, winscreen.rows));
    w->left = static_cast<int16_t>(left);
    w->right = static_cast<int16_t>(std::min(left + w->buf_cols, winscreen.columns));
}

// True when the key is an arrangement key (applied to w).
bool arrange(WINDOW* w, int key)
{
    int width = w->right - w->left, height = w->bottom - w->top;
    switch (key) {
    case KEY_LEFT:
        if (w->left > 0) move_rect(w, -1, 0);
        return true;
    case KEY_RIGHT:
        if (w->right < winscreen.columns) move_rect(w, 1, 0);
        return true;
    case KEY_UP:
        if (w->top > 0) move_rect(w, 0, -1);
        return true;
    case KEY_DOWN:
        if (w->bottom < winscreen.rows) move_rect(w, 0, 1);
        return true;
    case '4':
        if (w->right > w->left) --w->right;
        return true;
    case '6':
        // Growth stops at the buffer width as well as the screen edge, the same limits
        // clip_window_rect keeps.
        if (w->right < winscreen.columns && width < w->buf_cols) ++w->right;
        return true;
    case '8':
        if (w->bottom > w->top) --w->bottom;
        return true;
    case '2':
        if (w->bottom < winscreen.rows && height < w->buf_rows) ++w->bottom;
        return true;
    case 'Z': full_size(w); return true;
    // The window stays open but has no area. Z can bring it back, as it works out the size from
    // the buffer.
    case 'C': w->left = w->top = w->right = w->bottom = 0; return true;
    case KEY_HOME: win_scroll_view(w->id, 0, -1); return true;
    case KEY_END: win_scroll_view(w->id, 0, 1); return true;
    case KEY_DEL: win_scroll_view(w->id, -1, 0); return true;
    case KEY_PGDN: win_scroll_view(w->id, 1, 0); return true;
    case KEY_CTRL_LEFT: --w->frame_attr; return true;
    case KEY_CTRL_RIGHT: ++w->frame_attr; return true;
    case KEY_ENTER: w->flags &= static_cast<uint16_t>(~WINF_ARRANGE); return true;
    default: return false;
    }
}

}  // namespace

// A null window is ignored, so win_puts with an unknown id does nothing.
void write_window_text(const char* text, WINDOW* w)
{
    win_settle_deferred();
    if (w) console_link().write_local_text(text, w);
}

int win_get_attr(int id)
{
    WINDOW* w = win_find(id);
    return w ? w->attr : 0;
}

void win_set_attr(int id, int attr)
{
    win_settle_deferred();
    WINDOW* w = win_find(id);
    if (w) w->attr = static_cast<uint8_t>(attr);
}

// Positions count from 1 for callers and from 0 inside, which leaves 0 free to mean that there is
// no such window.
int win_where_x(int id)
{
    WINDOW* w = win_find(id);
    return w ? w->cur_x + 1 : 0;
}

int win_where_y(int id)
{
    WINDOW* w = win_find(id);
    return w ? w->cur_y + 1 : 0;
}

void win_goto_xy(int id, int column, int row)
{
    win_settle_deferred();
    WINDOW* w = win_find(id);
    // A position outside the buffer is refused as a whole, leaving the cursor where it was, not
    // moved to the nearest edge.
    if (!w || column < 1 || column > w->buf_cols || row < 1 || row > w->buf_rows) return;
    w->cur_x = static_cast<int16_t>(column - 1);
    w->cur_y = static_cast<int16_t>(row - 1);
    win_sync_cursor(w);
}

void win_sync_cursor(WINDOW* w)
{
    win_settle_deferred();
    if (!w) return;
    // An edit can leave the cursor one past the last column. In an 80-column buffer, 80 becomes 79
    // here.
    w->cur_x = static_cast<int16_t>(std::clamp<int>(w->cur_x, 0, w->buf_cols - 1));
    w->cur_y = static_cast<int16_t>(std::clamp<int>(w->cur_y, 0, w->buf_rows - 1));
    win_repaint_rows(0, w);
    win_place_cursor(w);
}

namespace {

void set_hardware_cursor(const WINDOW* w)
{
    // Turns a buffer position into a screen position. With left 5, cur_x 30 and view_x 20, the
    // cursor belongs at screen column 15. An inactive or hidden window, or a cursor scrolled out
    // of view, leaves the hardware cursor untouched.
    int sx = w->left + w->cur_x - w->view_x;
    int sy = w->top + w->cur_y - w->view_y;
    bool in_view = sx >= w->left && sx < w->right && sy >= w->top && sy < w->bottom;
    if ((w->flags & WINF_ACTIVE) && in_view && !(w->flags & WINF_HIDDEN)) video_set_cursor(sx, sy);
}

}  // namespace

void win_place_cursor(WINDOW* w)
{
    if (!w) return;
    set_hardware_cursor(w);
    // During win_redraw painting goes to the page, and rendering waits until the finished page has
    // been copied.
    if (winscreen.paint == video_memory()) render_screen();
}

void win_place_cursor_paced(WINDOW* w)
{
    if (!w) return;
    set_hardware_cursor(w);
    if (winscreen.paint == video_memory()) render_screen_paced();
}

void win_puts(int id, const char* text) { write_window_text(text, win_find(id)); }

void win_printf(int id, const char* format, ...)
{
    WINDOW* w = win_find(id);
    if (!w || !format) return;
    char buffer[PRINTF_BUFFER];
    va_list args;
    va_start(args, format);
    const char* text = format_text(buffer, format, args);
    va_end(args);
    write_window_text(text, w);
}

void win_clear_eol(int id)
{
    win_settle_deferred();
    WINDOW* w = win_find(id);
    if (!w) return;
    // The two bytes form one sequence for the window's emulation and must go out together in this
    // order.
    win_put_char(w, 0x16);
    win_put_char(w, 0x07);
}

void win_print_label(int id, const char* format, ...)
{
    win_settle_deferred();
    WINDOW* w = win_find(id);
    if (!w || !format) return;
    char buffer[PRINTF_BUFFER];
    va_list args;
    va_start(args, format);
    const char* text = format_text(buffer, format, args);
    va_end(args);
    // Both start as the window's current colour, which holds for whatever label_colors does not
    // set.
    uint8_t text_attr = w->attr, data_attr = w->attr;
    session_link().label_colors(&text_attr, &data_attr);
    // A colon followed by a backspace marks text that is all data. The two marker characters are
    // skipped and the rest is written in the data colour.
    if (text[0] == ':' && text[1] == '\b') {
        w->attr = data_attr;
        write_window_text(text + 2, w);
        return;
    }
    // The first colon divides the text: "Name: Bob" writes "Name:" in the label colour and " Bob"
    // in the data colour. The window keeps the data colour afterwards.
    const char* colon = std::strchr(text, ':');
    w->attr = text_attr;
    if (!colon) {
        write_window_text(text, w);
        return;
    }
    char label[PRINTF_BUFFER];
    size_t n = std::min<size_t>(static_cast<size_t>(colon - text) + 1, sizeof label - 1);
    std::memcpy(label, text, n);
    label[n] = 0;
    write_window_text(label, w);
    w->attr = data_attr;
    write_window_text(colon + 1, w);
}

void win_read_row(WINDOW* w, int column, int count, char* buffer)
{
    win_settle_deferred();
    if (!buffer) return;
    // Bad input yields an empty string. The buffer needs room for count characters and the
    // terminating zero.
    buffer[0] = 0;
    if (!w || column < 0 || count <= 0) return;
    // Addressed as 80 cells per row; never read past the buffer's end.
    long total = static_cast<long>(w->buf_rows) * w->buf_cols;
    // Row 2, column 5 is cell 165. The loop doubles that to reach the character byte and skips the
    // attributes.
    long first = static_cast<long>(w->cur_y) * READ_ROW_WIDTH + column;
    int n = 0;
    for (; n < count && first + n < total; ++n) buffer[n] = static_cast<char>(w->cells[(first + n) * 2]);
    while (n > 0 && buffer[n - 1] == ' ') --n;
    buffer[n] = 0;
}

int win_edit_key(WINDOW* w, int key, int field_column, int field_width, int kind)
{
    win_settle_deferred();
    if (!w) return key;
    int start = std::clamp<int>(field_column, 0, w->buf_cols);
    // Cuts the field at the buffer's right edge, so column 70 and width 20 in 80 columns leave 10.
    // The limit of 255 fits the 256-byte arrays of the edit functions.
    int width = std::clamp<int>(field_width, 0, std::min(w->buf_cols - start, 255));
    int result = apply_edit_key(w, key, start, width, kind);
    if (result == EVT_NONE || result == EVT_CHANGED) win_sync_cursor(w);
    return result;
}

int win_arrange_key(int key)
{
    win_settle_deferred();
    // Letters work in either case, but an unused one is also returned in upper case.
    if (key >= 'a' && key <= 'z') key = std::toupper(key);
    WINDOW* w = win_find(winscreen.active);
    if (!w || !arrange(w, key)) return key;
    win_redraw();
    return EVT_NONE;
}
