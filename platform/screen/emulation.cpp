// Each window's terminal emulation: control characters, ANSI escape
// sequences and Avatar codes interpreted one byte at a time into the
// window's cell buffer, with direct screen updates of uncovered cells.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "platform/screen/screen_state.h"
#include "platform/screen/text_run.h"
#include "platform/screen/window.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t AVT_LEAD = 0x16;    // ^V
constexpr uint8_t AVT_REPEAT = 0x19;  // ^Y

// ANSI colour number to PC colour number.
constexpr uint8_t ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// ANSI parameters above this are taken as this (they are kept in a byte).
constexpr int PARAM_MAX = 255;
constexpr int PARAM_SLOTS = WIN_ESC_MAX / 2 + 1;

// Nesting of ^V^Y patterns that hold ^V^Y themselves. Deeper levels are
// skipped, as the pattern copy would no longer fit the stack.
constexpr int REPEAT_DEPTH_MAX = 8;
// Work one outermost ^V^Y may do, nested repeats included (16 times a
// 132x60 screen): one unit per pattern byte fed and one per cell written,
// moved or blanked by what the pattern holds (a ^Y short repeat, a fill, a
// scroll). The rest of the expansion is dropped, so that neither nested
// counts nor the codes inside a pattern multiply into an endless write.
constexpr long REPEAT_BUDGET = 253440;

// Repaint request of the current win_put_char: 0 nothing; n > 0 buffer rows
// n-1 to the view's bottom; -n buffer row n-1 only.
int dirty = 0;
int repeat_depth = 0;
long repeat_left = 0;
long repeat_spent = 0;
long last_repeat_spent = 0;

// Charges cells of work to the running ^V^Y, if any.
void charge_repeat(long cells)
{
    if (repeat_depth == 0) return;
    repeat_spent += cells;
    repeat_left -= std::min(cells, repeat_left);
}

bool repeat_budget_left() { return repeat_depth == 0 || repeat_left > 0; }

int dirty_start()
{
    if (dirty == 0) return INT_MAX;
    return dirty < 0 ? -dirty - 1 : dirty - 1;
}

void mark_from(int row) { dirty = std::min(dirty_start(), row) + 1; }

void mark_row(int row)
{
    if (dirty == 0)
        dirty = -(row + 1);
    else if (!(dirty < 0 && -dirty - 1 == row))
        mark_from(std::min(dirty_start(), row));
}

// ---- cells left for later ----------------------------------------------------
//
// While a window's cells are deferred, every byte still moves its cursor,
// colour, sequence, insert mode and view exactly as it would, but the cells
// and the screen are left alone and the byte is logged. Settling replays the
// log from `base` with the cells on. A replay need not start where the
// deferral did: from a point after which every row of the buffer was written
// anew (scrolled in or cleared whole), the final cells do not depend on the
// cells found there, so the bytes before that point are dropped unreplayed.

// The emulation's part of a window, as a replay starts from it.
struct EMUSTATE {
    int16_t cur_x, cur_y, view_x, view_y, user_x, user_y, esc_len;
    uint8_t attr;
    uint16_t flags;
    uint8_t esc_buf[WIN_ESC_BUF_SIZE];
};

// Logged bytes at most. A log that fills drops the bytes before the
// replay's start, or is settled when there are none, and the deferral goes on.
constexpr size_t DEFER_LOG_CAP = 64 * 1024;

struct DEFERRAL {
    WINDOW* window = nullptr;  // null: every window writes its cells
    EMUSTATE base{};           // the state where a replay starts
    size_t base_at = 0;        // where in the log a replay starts
    size_t log_len = 0;
    uint8_t log[DEFER_LOG_CAP];
    // The next base: a point in the log and the state there, and how many
    // bottom rows of the buffer have been written anew since then.
    EMUSTATE next{};
    size_t next_at = 0;
    int fresh_rows = 0;
};

DEFERRAL deferral;

bool cells_on(const WINDOW* w) { return w != deferral.window; }

// The emulation's fields from one holder to the other (a WINDOW and an
// EMUSTATE name them alike).
template <typename TO, typename FROM>
void copy_emulation_state(TO& to, const FROM& from)
{
    to.cur_x = from.cur_x;
    to.cur_y = from.cur_y;
    to.view_x = from.view_x;
    to.view_y = from.view_y;
    to.user_x = from.user_x;
    to.user_y = from.user_y;
    to.esc_len = from.esc_len;
    to.attr = from.attr;
    to.flags = from.flags;
    static_assert(sizeof to.esc_buf == sizeof from.esc_buf);
    std::memcpy(to.esc_buf, from.esc_buf, sizeof to.esc_buf);
}

EMUSTATE state_of(const WINDOW* w)
{
    EMUSTATE s;
    copy_emulation_state(s, *w);
    return s;
}

void restore_state(WINDOW* w, const EMUSTATE& s) { copy_emulation_state(*w, s); }

// The whole buffer was written anew: nothing before shows any more.
void note_all_fresh(const WINDOW* w)
{
    if (!cells_on(w)) deferral.fresh_rows = w->buf_rows;
}

// Rows moved inside the buffer. Only the whole buffer scrolled up keeps the
// rows known to be new at the bottom (and brings in more); any other move
// may carry old rows where the count no longer holds, unless every row is
// new already.
void note_rows_moved(const WINDOW* w, bool whole_buffer_up, int lines)
{
    if (cells_on(w)) return;
    if (whole_buffer_up)
        deferral.fresh_rows = std::min<int>(w->buf_rows, deferral.fresh_rows + lines);
    else if (deferral.fresh_rows < w->buf_rows)
        deferral.fresh_rows = 0;
}

void log_append(const uint8_t* bytes, size_t n)
{
    std::memcpy(deferral.log + deferral.log_len, bytes, n);
    deferral.log_len += n;
}

// The replay can start at `next`, all rows having been written since: the
// next candidate is the state now, at `at` in the log.
void promote(WINDOW* w, size_t at)
{
    deferral.base = deferral.next;
    deferral.base_at = deferral.next_at;
    deferral.next = state_of(w);
    deferral.next_at = at;
    deferral.fresh_rows = 0;
}

// After a step at the top level of a deferred window, its bytes logged:
// once every row was written since `next`, the replay can start there.
void promote_when_fresh(WINDOW* w)
{
    if (deferral.fresh_rows >= w->buf_rows) promote(w, deferral.log_len);
}

void start_deferral(WINDOW* w)
{
    deferral.window = w;
    deferral.base = state_of(w);
    deferral.base_at = 0;
    deferral.log_len = 0;
    deferral.next = deferral.base;
    deferral.next_at = 0;
    deferral.fresh_rows = 0;
}

void replay_log(WINDOW* w);

// Room in the log for the next step of a deferred window, settling a full
// log first; the bytes the step may take.
size_t log_room(WINDOW* w, size_t wanted)
{
    if (deferral.log_len == DEFER_LOG_CAP && deferral.base_at > 0) {
        // The bytes before the replay's start are not needed any more.
        size_t drop = deferral.base_at;
        std::memmove(deferral.log, deferral.log + drop, deferral.log_len - drop);
        deferral.log_len -= drop;
        deferral.next_at -= drop;
        deferral.base_at = 0;
    }
    if (deferral.log_len == DEFER_LOG_CAP) {
        replay_log(w);
        start_deferral(w);
    }
    return std::min(wanted, DEFER_LOG_CAP - deferral.log_len);
}

static_assert(std::endian::native == std::endian::little, "cells are filled as 16-bit {character, attribute} words");

void fill_run(uint8_t* p, int count, uint8_t character, uint8_t attr)
{
    charge_repeat(count);
    // One 16-bit store per cell: {character, attribute} on this
    // little-endian host.
    uint16_t cell = static_cast<uint16_t>(character | (attr << 8));
    for (int i = 0; i < count; ++i) std::memcpy(p + i * 2, &cell, 2);
}

void blank_cells(WINDOW* w, int column, int row, int count, uint8_t attr)
{
    if (!cells_on(w)) {
        charge_repeat(count);
        return;
    }
    fill_run(buffer_cell(w, column, row), count, ' ', attr);
}

// Blanks (or fills) a rectangle, corners inclusive, clipped to the buffer.
void fill_rect(WINDOW* w, int top, int left, int bottom, int right, uint8_t character, uint8_t attr)
{
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min<int>(bottom, w->buf_rows - 1);
    right = std::min<int>(right, w->buf_cols - 1);
    if (top > bottom || left > right) return;
    bool whole_rows = left == 0 && right == w->buf_cols - 1;
    if (whole_rows && top == 0 && bottom == w->buf_rows - 1) note_all_fresh(w);
    if (!cells_on(w)) {
        charge_repeat(static_cast<long>(bottom - top + 1) * (right - left + 1));
        return;
    }
    // Whole rows lie end to end in the buffer: one run for all of them.
    if (whole_rows) {
        fill_run(buffer_cell(w, 0, top), (bottom - top + 1) * w->buf_cols, character, attr);
        return;
    }
    for (int r = top; r <= bottom; ++r) fill_run(buffer_cell(w, left, r), right - left + 1, character, attr);
}

// Rows top..bottom (in order, inside the buffer, 0 < lines < height) as one
// block: whole rows lie end to end in the buffer.
void scroll_whole_rows(WINDOW* w, int top, int bottom, int lines, bool up)
{
    note_rows_moved(w, up && top == 0 && bottom == w->buf_rows - 1, lines);
    size_t moved = static_cast<size_t>(bottom - top + 1 - lines) * w->buf_cols * 2;
    charge_repeat(static_cast<long>(moved / 2));
    if (!cells_on(w)) {
        charge_repeat(static_cast<long>(lines) * w->buf_cols);
        return;
    }
    if (up) {
        std::memmove(buffer_cell(w, 0, top), buffer_cell(w, 0, top + lines), moved);
        fill_rect(w, bottom - lines + 1, 0, bottom, w->buf_cols - 1, ' ', w->attr);
    } else {
        std::memmove(buffer_cell(w, 0, top + lines), buffer_cell(w, 0, top), moved);
        fill_rect(w, top, 0, top + lines - 1, w->buf_cols - 1, ' ', w->attr);
    }
}

// The area scroll: corners put in order and clamped to the buffer; a count
// of 0, or of the height or more, blanks the rectangle.
void scroll_area(WINDOW* w, int top, int left, int bottom, int right, int lines, bool up)
{
    if (top > bottom) std::swap(top, bottom);
    if (left > right) std::swap(left, right);
    top = std::clamp<int>(top, 0, w->buf_rows - 1);
    bottom = std::clamp<int>(bottom, 0, w->buf_rows - 1);
    left = std::clamp<int>(left, 0, w->buf_cols - 1);
    right = std::clamp<int>(right, 0, w->buf_cols - 1);
    int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) {
        fill_rect(w, top, left, bottom, right, ' ', w->attr);
        return;
    }
    if (left == 0 && right == w->buf_cols - 1) {
        scroll_whole_rows(w, top, bottom, lines, up);
        return;
    }
    note_rows_moved(w, false, lines);
    size_t bytes = static_cast<size_t>(right - left + 1) * 2;
    charge_repeat(static_cast<long>(bytes / 2) * (height - lines));
    if (!cells_on(w)) {
        charge_repeat(static_cast<long>(right - left + 1) * lines);
        return;
    }
    if (up) {
        for (int r = top; r + lines <= bottom; ++r)
            std::memmove(buffer_cell(w, left, r), buffer_cell(w, left, r + lines), bytes);
        fill_rect(w, bottom - lines + 1, left, bottom, right, ' ', w->attr);
    } else {
        for (int r = bottom; r - lines >= top; --r)
            std::memmove(buffer_cell(w, left, r), buffer_cell(w, left, r - lines), bytes);
        fill_rect(w, top, left, top + lines - 1, right, ' ', w->attr);
    }
}

void line_feed(WINDOW* w)
{
    if (w->cur_y + 1 < w->buf_rows) {
        ++w->cur_y;
        return;
    }
    if (w->flags & WINF_NOSCROLL) return;
    scroll_area(w, std::min<int>(w->keep_rows, w->buf_rows - 1), 0, w->buf_rows - 1, w->buf_cols - 1, 1, true);
    mark_from(0);
}

void write_to_screen(WINDOW* w, const uint8_t* cell)
{
    if (dirty != 0 || (w->flags & WINF_HIDDEN)) return;
    int sx = w->left + w->cur_x - w->view_x;
    int sy = w->top + w->cur_y - w->view_y;
    if (sx < w->left || sx >= w->right || sy < w->top || sy >= w->bottom) return;
    int cover = w->prev ? screen_cover_attr(w, sx, sy) : COVER_NONE;
    if (cover == COVER_HIDDEN) return;
    uint8_t* p = paint_cell(sx, sy);
    p[0] = cell[0];
    p[1] = cover == COVER_NONE ? cell[1] : static_cast<uint8_t>(cover);
}

void write_raw(WINDOW* w, uint8_t byte)
{
    charge_repeat(1);
    if (!cells_on(w)) {
        if (++w->cur_x >= w->buf_cols) {
            w->cur_x = 0;
            line_feed(w);
        }
        return;
    }
    if (w->flags & WINF_INSERT) {
        int tail = w->buf_cols - w->cur_x - 1;
        if (tail > 0)
            std::memmove(buffer_cell(w, w->cur_x + 1, w->cur_y), buffer_cell(w, w->cur_x, w->cur_y),
                         static_cast<size_t>(tail) * 2);
        mark_row(w->cur_y);
    }
    uint8_t* cell = buffer_cell(w, w->cur_x, w->cur_y);
    cell[0] = byte;
    cell[1] = w->attr;
    write_to_screen(w, cell);
    if (++w->cur_x >= w->buf_cols) {
        w->cur_x = 0;
        line_feed(w);
    }
}

void end_sequence(WINDOW* w) { w->esc_len = 0; }

// Writes every held byte and then the current one as characters.
void flush_sequence(WINDOW* w, uint8_t byte)
{
    uint8_t held[WIN_ESC_BUF_SIZE];
    int n = std::min<int>(w->esc_len, WIN_ESC_BUF_SIZE);
    std::memcpy(held, w->esc_buf, static_cast<size_t>(n));
    end_sequence(w);
    for (int i = 0; i < n; ++i) write_raw(w, held[i]);
    write_raw(w, byte);
}

void hold_byte(WINDOW* w, uint8_t byte) { w->esc_buf[w->esc_len++] = byte; }

void set_cursor(WINDOW* w, int column, int row)
{
    w->cur_x = static_cast<int16_t>(std::clamp<int>(column, 0, w->buf_cols - 1));
    w->cur_y = static_cast<int16_t>(std::clamp<int>(row, 0, w->buf_rows - 1));
}

void insert_off(WINDOW* w) { w->flags &= static_cast<uint16_t>(~WINF_INSERT); }

// ---- control characters --------------------------------------------------

void ctl_backspace(WINDOW* w)
{
    if (w->cur_x > 0) --w->cur_x;
}

void ctl_tab(WINDOW* w)
{
    int next = (w->cur_x / 8 + 1) * 8;
    if (next < w->buf_cols) w->cur_x = static_cast<int16_t>(next);
}

void ctl_carriage_return(WINDOW* w) { w->cur_x = 0; }

void ctl_form_feed(WINDOW* w)
{
    if (w->flags & WINF_EMULATE) w->attr = 3;
    fill_rect(w, 0, 0, w->buf_rows - 1, w->buf_cols - 1, ' ', w->attr);
    w->cur_x = 0;
    w->cur_y = 0;
    mark_from(0);
}

void ctl_start_escape(WINDOW* w)
{
    w->esc_buf[0] = ESC;
    w->esc_len = 1;
}

void ctl_start_avatar(WINDOW* w, uint8_t byte)
{
    if (!(w->flags & WINF_EMULATE)) {
        write_raw(w, byte);
        return;
    }
    w->esc_buf[0] = byte;
    w->esc_len = 1;
}

// True when the byte was a control character of the table.
bool run_control(WINDOW* w, uint8_t byte)
{
    switch (byte) {
    case 0x08: ctl_backspace(w); return true;
    case 0x09: ctl_tab(w); return true;
    case 0x0A: line_feed(w); return true;
    case 0x0C: ctl_form_feed(w); return true;
    case 0x0D: ctl_carriage_return(w); return true;
    case AVT_LEAD:
    case AVT_REPEAT: ctl_start_avatar(w, byte); return true;
    case ESC: ctl_start_escape(w); return true;
    default: return false;
    }
}

// ---- ANSI ------------------------------------------------------------------

struct ANSIPARAMS {
    int count;  // parameters given (an empty text gives 0)
    int value[PARAM_SLOTS];
    bool given[PARAM_SLOTS];
};

void parse_ansi(const WINDOW* w, ANSIPARAMS& p)
{
    p.count = 0;
    int i = 2;
    if (i >= w->esc_len) return;
    while (p.count < PARAM_SLOTS) {
        int v = 0;
        bool digits = false;
        while (i < w->esc_len && w->esc_buf[i] != ';') {
            v = std::min(v * 10 + (w->esc_buf[i] - '0'), PARAM_MAX);
            digits = true;
            ++i;
        }
        p.value[p.count] = v;
        p.given[p.count] = digits;
        ++p.count;
        if (i >= w->esc_len) break;
        ++i;  // the ';'
        if (i >= w->esc_len) {
            if (p.count >= PARAM_SLOTS) break;
            p.value[p.count] = 0;
            p.given[p.count] = false;
            ++p.count;
            break;
        }
    }
}

int param(const ANSIPARAMS& p, int index, int fallback)
{
    return (index < p.count && p.given[index]) ? p.value[index] : fallback;
}

void ansi_erase_display(WINDOW* w, const ANSIPARAMS& p)
{
    int mode = param(p, 0, 0);
    int last_row = w->buf_rows - 1, last_col = w->buf_cols - 1;
    if (mode == 2) {
        fill_rect(w, 0, 0, last_row, last_col, ' ', w->attr);
        w->cur_x = 0;
        w->cur_y = 0;
        mark_from(0);
    } else if (mode == 1) {
        fill_rect(w, 0, 0, w->cur_y - 1, last_col, ' ', w->attr);
        blank_cells(w, 0, w->cur_y, w->cur_x + 1, w->attr);
        mark_from(0);
    } else if (mode == 0) {
        blank_cells(w, w->cur_x, w->cur_y, w->buf_cols - w->cur_x, w->attr);
        fill_rect(w, w->cur_y + 1, 0, last_row, last_col, ' ', w->attr);
        mark_from(w->cur_y);
    }
}

constexpr uint8_t reverse_attr(uint8_t a) { return static_cast<uint8_t>(((a & 0x07) << 4) | ((a >> 4) & 0x07)); }

constexpr uint8_t graphics_attr(uint8_t a, int v)
{
    if (v >= 30 && v <= 37) return static_cast<uint8_t>((a & 0xF8) | ANSI_TO_PC[v - 30]);
    if (v >= 40 && v <= 47) return static_cast<uint8_t>((a & 0x8F) | (ANSI_TO_PC[v - 40] << 4));
    switch (v) {
    case 0: return 7;
    case 1: return a | 0x08;
    case 2: return a & 0xF7;
    case 5: return a | 0x80;
    case 7: return reverse_attr(a);
    case 8: return 0;
    default: return a;
    }
}

// SGR parameters (the bytes between ESC '[' and the final) applied to a:
// the same split as parse_ansi (an empty parameter is 0, a trailing ';'
// adds one, at most PARAM_SLOTS of them, none at all means one 0), without
// the table.
uint8_t apply_graphics(uint8_t a, const uint8_t* held, int len)
{
    int i = 0;
    if (i >= len) return graphics_attr(a, 0);
    for (int count = 0; count < PARAM_SLOTS;) {
        int v = 0;
        while (i < len && held[i] != ';') {
            v = std::min(v * 10 + (held[i] - '0'), PARAM_MAX);
            ++i;
        }
        a = graphics_attr(a, v);
        ++count;
        if (i >= len) break;
        ++i;  // the ';'
        if (i >= len) {
            if (count < PARAM_SLOTS) a = graphics_attr(a, 0);
            break;
        }
    }
    return a;
}

void ansi_set_graphics(WINDOW* w) { w->attr = apply_graphics(w->attr, w->esc_buf + 2, w->esc_len - 2); }

void ansi_cursor_move(WINDOW* w, const ANSIPARAMS& p, int dx, int dy)
{
    int n = param(p, 0, 1);
    set_cursor(w, w->cur_x + dx * n, w->cur_y + dy * n);
}

void ansi_cursor_position(WINDOW* w, const ANSIPARAMS& p) { set_cursor(w, param(p, 1, 1) - 1, param(p, 0, 1) - 1); }

void ansi_save_cursor(WINDOW* w)
{
    w->user_x = w->cur_x;
    w->user_y = w->cur_y;
}

void ansi_restore_cursor(WINDOW* w) { set_cursor(w, w->user_x, w->user_y); }

void ansi_erase_line(WINDOW* w)
{
    blank_cells(w, w->cur_x, w->cur_y, w->buf_cols - w->cur_x, w->attr);
    mark_row(w->cur_y);
}

void ansi_rows(WINDOW* w, const ANSIPARAMS& p, bool insert)
{
    scroll_area(w, w->cur_y, 0, w->buf_rows - 1, w->buf_cols - 1, param(p, 0, 1), !insert);
    mark_from(w->cur_y);
}

void ansi_chars(WINDOW* w, const ANSIPARAMS& p, bool insert)
{
    int n = param(p, 0, 1);
    if (n == 0) return;
    int x = w->cur_x, y = w->cur_y, width = w->buf_cols;
    if (!cells_on(w)) {
        charge_repeat(x + n >= width ? width - x : n);
        return;
    }
    if (x + n >= width) {
        blank_cells(w, x, y, width - x, w->attr);
    } else if (insert) {
        std::memmove(buffer_cell(w, x + n, y), buffer_cell(w, x, y), static_cast<size_t>(width - x - n) * 2);
        blank_cells(w, x, y, n, w->attr);
    } else {
        std::memmove(buffer_cell(w, x, y), buffer_cell(w, x + n, y), static_cast<size_t>(width - x - n) * 2);
        blank_cells(w, width - n, y, n, w->attr);
    }
    mark_from(y);
}

// True when the final character is one of the table.
bool run_ansi(WINDOW* w, uint8_t final)
{
    ANSIPARAMS p;
    parse_ansi(w, p);
    switch (final) {
    case 'J': ansi_erase_display(w, p); return true;
    case 'm': ansi_set_graphics(w); return true;
    case 'A': ansi_cursor_move(w, p, 0, -1); return true;
    case 'B': ansi_cursor_move(w, p, 0, 1); return true;
    case 'C': ansi_cursor_move(w, p, 1, 0); return true;
    case 'D': ansi_cursor_move(w, p, -1, 0); return true;
    case 'H':
    case 'f': ansi_cursor_position(w, p); return true;
    case 's': ansi_save_cursor(w); return true;
    case 'u': ansi_restore_cursor(w); return true;
    case 'K': ansi_erase_line(w); return true;
    case 'L': ansi_rows(w, p, true); return true;
    case 'M': ansi_rows(w, p, false); return true;
    case '@': ansi_chars(w, p, true); return true;
    case 'P': ansi_chars(w, p, false); return true;
    default: return false;
    }
}

void continue_ansi(WINDOW* w, uint8_t byte)
{
    if (w->esc_len == 1) {
        if (byte == '[')
            hold_byte(w, byte);
        else
            flush_sequence(w, byte);
        return;
    }
    if ((byte >= '0' && byte <= '9') || byte == ';') {
        if (w->esc_len >= WIN_ESC_MAX - 1)
            flush_sequence(w, byte);
        else
            hold_byte(w, byte);
        return;
    }
    if (run_ansi(w, byte))
        end_sequence(w);
    else
        flush_sequence(w, byte);
}

// ---- Avatar ------------------------------------------------------------------

void continue_short_repeat(WINDOW* w, uint8_t byte)
{
    if (w->esc_len < 2) {
        hold_byte(w, byte);
        return;
    }
    uint8_t character = w->esc_buf[1];
    end_sequence(w);
    for (int i = 0; i < byte && repeat_budget_left(); ++i) write_raw(w, character);
    insert_off(w);
}

// Parameter bytes of each ^V command (^V^Y: counted separately).
int avatar_param_count(uint8_t command)
{
    static const int8_t COUNTS[14] = {-1, 1, 0, 0, 0, 0, 0, 0, 2, 0, 5, 5, 3, 4};
    if (command < 14) return COUNTS[command];
    return -1;
}

void avatar_scroll(WINDOW* w, const uint8_t* a, bool up)
{
    int lines = a[0];
    int top = a[1] - 1, left = a[2] - 1, bottom = a[3] - 1, right = a[4] - 1;
    scroll_area(w, top, left, bottom, right, lines, up);
    mark_from(std::clamp<int>(std::min(top, bottom), 0, w->buf_rows - 1));
}

void avatar_fill(WINDOW* w, uint8_t attr, uint8_t character, int rows, int columns)
{
    if (rows <= 0 || columns <= 0) return;
    fill_rect(w, w->cur_y, w->cur_x, w->cur_y + rows - 1, w->cur_x + columns - 1, character, attr);
    mark_from(w->cur_y);
}

void run_avatar_repeat(WINDOW* w);

void run_avatar(WINDOW* w)
{
    uint8_t command = w->esc_buf[1];
    if (command == AVT_REPEAT) {
        run_avatar_repeat(w);
        return;
    }
    uint8_t a[5];
    std::memcpy(a, w->esc_buf + 2, sizeof a);
    end_sequence(w);
    switch (command) {
    case 0x01: w->attr = a[0]; break;
    case 0x02: w->attr |= 0x80; break;
    case 0x03: set_cursor(w, w->cur_x, w->cur_y - 1); break;
    case 0x04: set_cursor(w, w->cur_x, w->cur_y + 1); break;
    case 0x05: set_cursor(w, w->cur_x - 1, w->cur_y); break;
    case 0x06: set_cursor(w, w->cur_x + 1, w->cur_y); break;
    case 0x07: ansi_erase_line(w); break;
    case 0x08: set_cursor(w, a[1] - 1, a[0] - 1); break;
    case 0x09: w->flags |= WINF_INSERT; return;
    case 0x0A: avatar_scroll(w, a, true); break;
    case 0x0B: avatar_scroll(w, a, false); break;
    case 0x0C: avatar_fill(w, a[0], ' ', a[1], a[2]); break;
    case 0x0D: avatar_fill(w, a[0], a[1], a[2], a[3]); break;
    default: break;
    }
    insert_off(w);
}

// ^V^Y length pattern count: the pattern goes through win_put_char itself.
void run_avatar_repeat(WINDOW* w)
{
    uint8_t pattern[WIN_ESC_BUF_SIZE];
    int length = w->esc_buf[2];
    int count = w->esc_buf[3 + length];
    std::memcpy(pattern, w->esc_buf + 3, static_cast<size_t>(length));
    end_sequence(w);
    bool outermost = repeat_depth == 0;
    if (outermost) {
        repeat_left = REPEAT_BUDGET;
        repeat_spent = 0;
    }
    if (repeat_depth < REPEAT_DEPTH_MAX) {
        ++repeat_depth;
        for (int n = 0; n < count && repeat_left > 0; ++n)
            for (int i = 0; i < length && repeat_left > 0; ++i) {
                charge_repeat(1);
                win_put_char(w, pattern[i]);
            }
        --repeat_depth;
    }
    if (outermost) last_repeat_spent = repeat_spent;
    // A cut expansion may end inside a sequence of the pattern; it is
    // dropped with the rest, so that the bytes after the repeat are text.
    if (outermost && repeat_left == 0) end_sequence(w);
    insert_off(w);
}

void continue_avatar(WINDOW* w, uint8_t byte)
{
    if (w->esc_len == 1) {
        uint8_t command = byte & 0x7F;
        if (command != AVT_REPEAT && avatar_param_count(command) < 0) {
            flush_sequence(w, byte);
            return;
        }
        hold_byte(w, command);
    } else if (w->esc_buf[1] == AVT_REPEAT) {
        hold_byte(w, byte);
    } else if (w->esc_buf[1] == 0x0D && w->esc_len == 3) {
        // The fill character is a character, not a number: kept whole.
        hold_byte(w, byte);
    } else {
        hold_byte(w, byte & 0x7F);
    }
    uint8_t command = w->esc_buf[1];
    bool complete = command == AVT_REPEAT ? w->esc_len >= 3 && w->esc_len == w->esc_buf[2] + 4
                                          : w->esc_len == avatar_param_count(command) + 2;
    if (complete) run_avatar(w);
}

// The screen cell of the cursor, written as write_raw does when no repaint
// is pending; the caller has checked that the cursor's row is in view.
void put_cursor_cell(WINDOW* w, int sx, int sy, uint8_t character)
{
    if ((w->flags & WINF_HIDDEN) || sx < w->left || sx >= w->right) return;
    int cover = w->prev ? screen_cover_attr(w, sx, sy) : COVER_NONE;
    if (cover == COVER_HIDDEN) return;
    uint8_t* p = paint_cell(sx, sy);
    p[0] = character;
    p[1] = cover == COVER_NONE ? w->attr : static_cast<uint8_t>(cover);
}

// The common byte, done without the dispatch: printable, outside a
// sequence and insert mode, not in the last buffer column (no wrap), and
// the cursor after it still in view (so the repaint would do nothing).
// The same as write_raw followed by an empty repaint.
bool put_plain(WINDOW* w, uint8_t byte)
{
    int x = w->cur_x;
    int y = w->cur_y;
    if (x + 1 >= w->buf_cols || (w->flags & WINF_INSERT)) return false;
    int sx = w->left + x - w->view_x;
    int sy = w->top + y - w->view_y;
    if (sx + 1 < w->left || sx + 1 >= w->right || sy < w->top || sy >= w->bottom) return false;
    if (cells_on(w)) {
        uint8_t* cell = buffer_cell(w, x, y);
        cell[0] = byte;
        cell[1] = w->attr;
        put_cursor_cell(w, sx, sy, byte);
    }
    w->cur_x = static_cast<int16_t>(x + 1);
    return true;
}

// What the repaint's cursor check leaves alone: the cursor inside the view.
bool cursor_in_view(const WINDOW* w)
{
    int sx = w->left + w->cur_x - w->view_x;
    int sy = w->top + w->cur_y - w->view_y;
    return sx >= w->left && sx < w->right && sy >= w->top && sy < w->bottom;
}

// The bytes of an ANSI sequence that need none of the dispatch: the '[',
// a digit or ';' with room to hold it (nothing is repainted inside a
// sequence), and the final 'm' when the cursor is in view (colours only,
// so the repaint after it would do nothing). False: not handled.
bool continue_ansi_quickly(WINDOW* w, uint8_t byte)
{
    if (w->esc_buf[0] != ESC || w->esc_len >= WIN_ESC_MAX - 1) return false;
    if (w->esc_len == 1) {
        if (byte != '[') return false;
        hold_byte(w, byte);
        return true;
    }
    if ((byte >= '0' && byte <= '9') || byte == ';') {
        hold_byte(w, byte);
        return true;
    }
    if (byte != 'm' || !cursor_in_view(w)) return false;
    ansi_set_graphics(w);
    end_sequence(w);
    return true;
}

// Digits and ';' from the start of `bytes` into an ANSI sequence past its
// '[', as many as continue_ansi_quickly would take one by one.
size_t hold_ansi_parameters(WINDOW* w, const uint8_t* bytes, size_t count)
{
    if (w->esc_buf[0] != ESC || w->esc_len < 2) return 0;
    size_t n = 0;
    while (n < count && w->esc_len < WIN_ESC_MAX - 1 && ((bytes[n] >= '0' && bytes[n] <= '9') || bytes[n] == ';'))
        w->esc_buf[w->esc_len++] = bytes[n++];
    return n;
}

// ESC outside a sequence with the cursor in view: it only starts one.
bool start_escape_quickly(WINDOW* w, uint8_t byte)
{
    if (byte != ESC || !cursor_in_view(w)) return false;
    ctl_start_escape(w);
    return true;
}

// ESC '[' outside a sequence with the cursor in view, as
// start_escape_quickly and continue_ansi_quickly take them one by one
// (ESC leaves the cursor where it is); returns 2, or 0 for anything else.
size_t start_ansi_quickly(WINDOW* w, const uint8_t* bytes)
{
    if (bytes[0] != ESC || bytes[1] != '[' || !cursor_in_view(w)) return 0;
    w->esc_buf[0] = ESC;
    w->esc_buf[1] = '[';
    w->esc_len = 2;
    return 2;
}

// The cells [x, x + count) of the cursor's row (in view), just written,
// onto the screen as that many direct writes would put them.
void show_row_cells(WINDOW* w, int x, int count, int sy)
{
    if (w->flags & WINF_HIDDEN) return;
    int sx = w->left + x - w->view_x;
    int from = std::max<int>(sx, w->left);
    int to = std::min<int>(sx + count, w->right);
    if (from >= to) return;
    const uint8_t* src = buffer_cell(w, x + (from - sx), w->cur_y);
    if (!w->prev) {
        std::memcpy(paint_cell(from, sy), src, static_cast<size_t>(to - from) * 2);
        return;
    }
    for (int c = from; c < to; ++c, src += 2) {
        int cover = screen_cover_attr(w, c, sy);
        if (cover == COVER_HIDDEN) continue;
        uint8_t* p = paint_cell(c, sy);
        p[0] = src[0];
        p[1] = cover == COVER_NONE ? src[1] : static_cast<uint8_t>(cover);
    }
}

// Printable bytes from the start of `bytes` written as put_plain writes
// each (no sequence, no insert mode, no wrap, the cursor staying in view);
// returns how many, 0 when the first byte is not such a byte.
size_t put_plain_run(WINDOW* w, const uint8_t* bytes, size_t count)
{
    int x = w->cur_x;
    int sy = w->top + w->cur_y - w->view_y;
    if (w->esc_len != 0 || (w->flags & WINF_INSERT) || sy < w->top || sy >= w->bottom || x + 1 < w->view_x) return 0;
    // After byte n (1-based) the cursor is at x + n: before the last
    // buffer column's wrap and inside the view.
    int room = std::min(w->buf_cols - 1 - x, w->view_x + (w->right - w->left) - 1 - x);
    if (room <= 0) return 0;
    size_t limit = std::min(count, static_cast<size_t>(room));
    size_t n = 0;
    if (!cells_on(w)) {
        n = text_run_length(bytes, limit);
        w->cur_x = static_cast<int16_t>(x + n);
        return n;
    }
    uint8_t* cell = buffer_cell(w, x, w->cur_y);
    uint8_t attr = w->attr;
    for (; n < limit && bytes[n] >= 32; ++n) {
        cell[n * 2] = bytes[n];
        cell[n * 2 + 1] = attr;
    }
    if (n == 0) return 0;
    show_row_cells(w, x, static_cast<int>(n), sy);
    w->cur_x = static_cast<int16_t>(x + n);
    return n;
}

void feed_byte(WINDOW* w, uint8_t byte)
{
    if (w->esc_len > 0) {
        switch (w->esc_buf[0]) {
        case ESC: continue_ansi(w, byte); return;
        case AVT_REPEAT: continue_short_repeat(w, byte); return;
        case AVT_LEAD: continue_avatar(w, byte); return;
        default: end_sequence(w); break;
        }
    }
    if (byte < 32 && run_control(w, byte)) return;
    write_raw(w, byte);
}

// Every other byte: the full emulation, then the repaint. Kept out of line
// so that the common bytes above pay for none of its registers.
[[gnu::noinline]] void put_char_dispatch(WINDOW* w, uint8_t byte)
{
    dirty = 0;
    bool was_in_sequence = w->esc_len > 0;
    feed_byte(w, byte);
    if (was_in_sequence && w->esc_len > 0) return;
    win_repaint_rows(dirty, w);
}

void put_char(WINDOW* w, uint8_t byte)
{
    bool done = w->esc_len == 0 ? (byte >= 32 ? put_plain(w, byte) : start_escape_quickly(w, byte))
                                : w->esc_len > 0 && continue_ansi_quickly(w, byte);
    if (!done) put_char_dispatch(w, byte);
}

// Colour changes no longer than this are taken whole by the tracker below.
constexpr size_t SHORT_SGR = 64;

// A graphics parameter other than 7 (reverse) as the mask pair it is:
// graphics_attr(a, v) == (a & keep) | set for every a.
struct GRAPHICSSTEP {
    uint8_t keep, set;
};

struct GRAPHICSSTEPS {
    GRAPHICSSTEP step[PARAM_MAX + 1];
};

constexpr GRAPHICSSTEPS make_graphics_steps()
{
    GRAPHICSSTEPS t{};
    for (int v = 0; v <= PARAM_MAX; ++v) t.step[v] = {graphics_attr(0xFF, v), graphics_attr(0x00, v)};
    return t;
}

constexpr GRAPHICSSTEPS GRAPHICS_STEPS = make_graphics_steps();

inline uint8_t graphics_step(uint8_t a, int v)
{
    if (v == 7) return reverse_attr(a);
    const GRAPHICSSTEP& s = GRAPHICS_STEPS.step[v];
    return static_cast<uint8_t>((a & s.keep) | s.set);
}

// SGR parameters p[0, k) (digits and ';' only) applied to a, as
// apply_graphics applies them (k is too short to reach PARAM_SLOTS); notes
// whether a 7 (reverse, not a mask pair) was among them.
uint8_t fold_parameters(uint8_t a, const uint8_t* p, size_t k, bool& reverses)
{
    int v = 0;
    for (size_t j = 0; j < k; ++j) {
        if (p[j] == ';') {
            reverses |= v == 7;
            a = graphics_step(a, v);
            v = 0;
        } else {
            v = std::min(v * 10 + (p[j] - '0'), PARAM_MAX);
        }
    }
    reverses |= v == 7;
    return graphics_step(a, v);
}

// Colour changes met before, by their parameter bytes: a text repeats a few
// of them over and over. Without a 7 among its parameters a colour change
// is one mask pair (a & keep) | set, as its steps are.
struct SGRMEMO {
    // The parameter bytes, zero past their count; the count + 1 in the top
    // byte of high (so an entry never used matches nothing).
    uint64_t low, high;
    uint8_t keep, set;
};

constexpr int SGR_MEMO_BITS = 6;
SGRMEMO sgr_memo[1 << SGR_MEMO_BITS];

// A colour change not remembered yet: folded, and remembered when it can be.
[[gnu::noinline]] uint8_t fold_and_remember(uint8_t a, const uint8_t* p, size_t k, SGRMEMO& m, uint64_t low,
                                            uint64_t high)
{
    bool reverses = false;
    uint8_t result = fold_parameters(a, p, k, reverses);
    if (!reverses) {
        uint8_t set = fold_parameters(0x00, p, k, reverses);
        uint8_t keep = fold_parameters(0xFF, p, k, reverses);
        m = {low, high, keep, set};
    }
    return result;
}

// k parameter bytes at p, 16 of them readable, with k < 16.
inline uint8_t fold_remembered(uint8_t a, const uint8_t* p, size_t k)
{
    uint64_t low = 0, high = uint64_t{k + 1} << 56;
    std::memcpy(&low, p, 8);
    if (k < 8) {
        low &= ~(~uint64_t{0} << (8 * k));
    } else {
        uint64_t rest = 0;
        std::memcpy(&rest, p + 8, 8);
        high |= rest & ~(~uint64_t{0} << (8 * (k - 8)));
    }
    uint64_t hash = (low + high) * 0x9E3779B97F4A7C15ull;
    SGRMEMO& m = sgr_memo[hash >> (64 - SGR_MEMO_BITS)];
    if (((m.low ^ low) | (m.high ^ high)) == 0) return static_cast<uint8_t>((a & m.keep) | m.set);
    return fold_and_remember(a, p, k, m, low, high);
}

bool is_parameter_byte(uint8_t c) { return (c >= '0' && c <= '9') || c == ';'; }

#ifdef __SSE2__
// How many of the 16 bytes at p are SGR parameter bytes before the first
// that is not.
unsigned parameter_bytes16(const uint8_t* p)
{
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compares: bytes from 80h are below '0'.
    __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    __m128i param = _mm_or_si128(digit, _mm_cmpeq_epi8(v, _mm_set1_epi8(';')));
    unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(param)) & 0xFFFF;
    // The usual lengths by a test each: the count that follows is then
    // known before the bit search would give it.
    if ((other & 0x1F) == 0x10) return 4;
    if ((other & 0x07) == 0x04) return 2;
    if ((other & 0x03) == 0x02) return 1;
    return other ? static_cast<unsigned>(__builtin_ctz(other)) : 16;
}
#endif

// fold_short_sgr for the sequences it cannot look at sixteen bytes at once.
[[gnu::noinline]] size_t fold_sgr_slowly(const uint8_t* s, size_t avail, uint8_t& a)
{
    size_t end = std::min(avail, SHORT_SGR);
    size_t j = 2;
    while (j < end && is_parameter_byte(s[j])) ++j;
    if (j >= end || s[j] != 'm') return 0;
    bool reverses = false;
    a = fold_parameters(a, s + 2, j - 2, reverses);
    return j + 1;
}

// A colour change ESC [ params m whole at the start of s (avail bytes) and
// shorter than SHORT_SGR, applied to a as apply_graphics applies it; its
// length, or 0 for anything else.
inline size_t fold_short_sgr(const uint8_t* s, size_t avail, uint8_t& a)
{
    if (avail < 3 || s[1] != '[') return 0;
#ifdef __SSE2__
    if (avail >= 18) {
        unsigned k = parameter_bytes16(s + 2);
        if (k < 16) {
            if (s[2 + k] != 'm') return 0;
            a = fold_remembered(a, s + 2, k);
            return k + 3;
        }
    }
#endif
    return fold_sgr_slowly(s, avail, a);
}

// A whole colour change outside a sequence with the cursor in view, as
// start_ansi_quickly, hold_ansi_parameters and continue_ansi_quickly take
// it byte by byte: the colour set and the sequence left in esc_buf.
size_t put_colour_change(WINDOW* w, const uint8_t* bytes, size_t count)
{
    if (bytes[0] != ESC || !cursor_in_view(w)) return 0;
    uint8_t a = w->attr;
    size_t n = fold_short_sgr(bytes, count, a);
    if (n == 0) return 0;
    w->attr = a;
    std::memcpy(w->esc_buf, bytes, n - 1);
    return n;
}

// One step of win_put_text: a plain run, the start of a sequence, its
// parameters, or one byte through the whole emulation.
size_t put_step(WINDOW* w, const uint8_t* bytes, size_t count, int stop_column)
{
    size_t n = 0;
    if (w->esc_len == 0) {
        // Every byte of a plain run starts left of the stop column.
        size_t room = static_cast<size_t>(stop_column - w->cur_x);
        n = put_plain_run(w, bytes, std::min(count, room));
        if (n == 0) n = put_colour_change(w, bytes, count);
        if (n == 0 && count >= 2) n = start_ansi_quickly(w, bytes);
    } else {
        n = hold_ansi_parameters(w, bytes, count);
    }
    if (n > 0) return n;
    put_char(w, bytes[0]);
    return 1;
}

size_t put_text(WINDOW* w, const uint8_t* bytes, size_t count, int stop_column)
{
    size_t i = 0;
    while (i < count && w->cur_x < stop_column) i += put_step(w, bytes + i, count - i, stop_column);
    return i;
}

// Whether the plain steps below may take bytes now: no sequence held, no
// insert mode, the cursor in view.
bool plain_steps_apply(const WINDOW* w) { return w->esc_len == 0 && !(w->flags & WINF_INSERT) && cursor_in_view(w); }

// The cursor's column and the colour that the plain steps below carry
// along a row of a deferred window, put back into the window by commit.
struct PLAINTRACK {
    int x;
    // Text stops short of the buffer's last column, the view's edge and the
    // stop column.
    int text_end;
    uint8_t attr;
    // The last colour change: the held sequence it leaves in esc_buf.
    const uint8_t* sgr = nullptr;
    size_t sgr_len = 0;

    PLAINTRACK(const WINDOW* w, int stop_column)
        : x(w->cur_x),
          text_end(std::min(std::min<int>(w->buf_cols - 1, w->view_x + (w->right - w->left) - 1), stop_column)),
          attr(w->attr)
    {}
    // Text at the start of bytes (avail of them, the first one text): the
    // bytes taken, 0 at the text end.
    size_t take_text(const uint8_t* bytes, size_t avail)
    {
        if (x >= text_end) return 0;
        size_t run = text_run_length(bytes, std::min(avail, static_cast<size_t>(text_end - x)));
        x += static_cast<int>(run);
        return run;
    }
    // A whole short colour change at the start of bytes: its length, 0 for
    // anything else.
    size_t take_colour(const uint8_t* bytes, size_t avail)
    {
        size_t n = fold_short_sgr(bytes, avail, attr);
        if (n > 0) {
            sgr = bytes;
            sgr_len = n - 1;
        }
        return n;
    }
    void commit(WINDOW* w)
    {
        w->cur_x = static_cast<int16_t>(x);
        w->attr = attr;
        if (sgr) std::memcpy(w->esc_buf, sgr, sgr_len);
        sgr = nullptr;
    }
};

// A line feed on a deferred window that keeps the cursor in view: a row
// down, or the buffer scrolled with the cursor staying on its last row.
// False, and nothing done, when the view would have to move.
bool feed_line_in_view(WINDOW* w)
{
    bool scrolls = w->cur_y + 1 >= w->buf_rows;
    if (!scrolls && w->top + w->cur_y + 1 - w->view_y >= w->bottom) return false;
    if (scrolls && w->keep_rows == 0 && w->buf_rows > 1 && !(w->flags & WINF_NOSCROLL)) {
        // What line_feed's scroll of the whole buffer does while the cells
        // wait: one more row at the bottom written anew.
        note_rows_moved(w, true, 1);
        mark_from(0);
    } else {
        line_feed(w);
    }
    return true;
}

// Text, colour changes, CR and LF on a deferred window, where they only
// move the cursor and change the colour: what put_step leaves for them (the
// held sequence included), many bytes at a time. Stops before any other
// byte, before text that would reach the buffer's last column or the
// view's edge, before a sequence that is not whole in `bytes`, before a CR
// or LF after which the view would move, at the stop column, and just
// after an LF with which every row of the buffer was written anew (the
// caller promotes the replay's start there).
size_t track_text_and_colours(WINDOW* w, const uint8_t* bytes, size_t count, int stop_column)
{
    if (!plain_steps_apply(w)) return 0;
    PLAINTRACK t(w, stop_column);
    size_t i = 0;
    while (i < count && t.x < stop_column) {
        uint8_t c = bytes[i];
        size_t n = 0;
        if (c >= 32) {
            n = t.take_text(bytes + i, count - i);
        } else if (c == ESC) {
            n = t.take_colour(bytes + i, count - i);
        } else if (c == 0x0D && w->view_x == 0) {
            t.x = 0;
            n = 1;
        }
        if (n > 0) {
            i += n;
            continue;
        }
        if (c != 0x0A) break;
        t.commit(w);
        if (!feed_line_in_view(w)) break;
        ++i;
        if (deferral.fresh_rows >= w->buf_rows) break;
    }
    t.commit(w);
    return i;
}

// win_put_text at the top level of a deferred window, count within the
// log's room: the steps, their bytes logged.
size_t put_text_logged(WINDOW* w, const uint8_t* bytes, size_t count, int stop_column)
{
    size_t i = 0, logged = 0;
    while (i < count && w->cur_x < stop_column) {
        size_t n = track_text_and_colours(w, bytes + i, count - i, stop_column);
        if (n == 0) n = put_step(w, bytes + i, count - i, stop_column);
        i += n;
        if (deferral.fresh_rows < w->buf_rows) continue;
        log_append(bytes + logged, i - logged);
        logged = i;
        promote_when_fresh(w);
    }
    log_append(bytes + logged, i - logged);
    return i;
}

// The n bytes a take wrote into the log, where the replay's start (and
// the next candidate) may already lie among them: what lies before the
// start is never replayed, so the log starts there instead of taking a
// whole caller block only to drop most of it when it fills.
void log_taken(const uint8_t* bytes, size_t n)
{
    size_t old = deferral.log_len;
    if (deferral.base_at <= old) {
        log_append(bytes, n);
        return;
    }
    size_t skip = deferral.base_at - old;
    deferral.next_at -= deferral.base_at;
    deferral.base_at = 0;
    deferral.log_len = 0;
    log_append(bytes + skip, n - skip);
}

// win_take_plain on the deferred window, its conditions met: text, colour
// changes and LFs (as CR LF) through the same steps as
// track_text_and_colours, with the bytes copied out and logged once at the
// end, a line at a time.
size_t take_plain(WINDOW* w, const uint8_t* text, size_t count, int stop_column, PLAINTAKE& take)
{
    // Bytes written to take.out at most, all logged as well.
    size_t limit = std::min(take.room, DEFER_LOG_CAP - deferral.log_len);
    size_t newline_limit = std::min(take.newline_room, limit);
    PLAINTRACK t(w, stop_column);
    // Bytes text[seg, i) are taken but not yet copied after the n written;
    // text[i, end) fits in what is left of the limit.
    size_t i = 0, seg = 0, n = 0;
    size_t end = std::min(count, limit);
    while (i < end) {
        uint8_t c = text[i];
        size_t took = 0;
        // The text end is at or before the stop column.
        if (c >= 32) {
            took = t.take_text(text + i, end - i);
        } else if (t.x < stop_column && c == ESC) {
            took = t.take_colour(text + i, end - i);
        }
        if (took > 0) {
            i += took;
            continue;
        }
        if (c != 0x0A || t.x >= stop_column || take.newlines == 0 || w->view_x != 0) break;
        size_t line = i - seg;
        if (n + line + 2 > newline_limit) break;
        t.commit(w);
        if (!feed_line_in_view(w)) break;
        std::memcpy(take.out + n, text + seg, line);
        n += line;
        take.out[n++] = 0x0D;
        take.out[n++] = 0x0A;
        seg = ++i;
        end = std::min(count, seg + (limit - n));
        --take.newlines;
        ++take.newlines_taken;
        t.x = 0;
        // The replay may start here: the log's bytes up to here are the
        // first n written, copied below.
        if (deferral.fresh_rows < w->buf_rows) continue;
        t.commit(w);
        promote(w, deferral.log_len + n);
    }
    t.commit(w);
    std::memcpy(take.out + n, text + seg, i - seg);
    n += i - seg;
    log_taken(take.out, n);
    take.written = n;
    return i;
}

void replay_log(WINDOW* w)
{
    deferral.window = nullptr;
    restore_state(w, deferral.base);
    win_hold_repaint(w);
    win_put_text(w, deferral.log + deferral.base_at, deferral.log_len - deferral.base_at, INT16_MAX);
    win_release_repaint(w);
}

}  // namespace

bool win_cells_deferred(const WINDOW* w) { return w && !cells_on(w); }

namespace {
WINDOW* run_window = nullptr;
}  // namespace

void win_begin_run(WINDOW* w)
{
    run_window = w;
    win_defer_cells(w);
}

void win_end_run(WINDOW* w)
{
    if (w == run_window) run_window = nullptr;
    win_settle_cells(w);
}

bool win_in_run(const WINDOW* w) { return w && w == run_window; }

void forget_screen_window(const WINDOW* w)
{
    if (w == run_window) run_window = nullptr;
}

long win_last_repeat_work() { return last_repeat_spent; }

void win_put_char(WINDOW* w, uint8_t byte)
{
    if (!w || !w->cells) return;
    if (cells_on(w) || repeat_depth > 0) {
        put_char(w, byte);
        return;
    }
    log_room(w, 1);
    put_char(w, byte);
    log_append(&byte, 1);
    promote_when_fresh(w);
}

size_t win_put_text(WINDOW* w, const uint8_t* bytes, size_t count, int stop_column)
{
    if (!w || !w->cells) return 0;
    if (cells_on(w) || repeat_depth > 0) return put_text(w, bytes, count, stop_column);
    size_t i = 0;
    while (i < count && w->cur_x < stop_column) i += put_text_logged(w, bytes + i, log_room(w, count - i), stop_column);
    return i;
}

size_t win_take_plain(WINDOW* w, const uint8_t* text, size_t count, int stop_column, PLAINTAKE* take)
{
    take->written = 0;
    take->newlines_taken = 0;
    if (!w || w != deferral.window || repeat_depth > 0 || !plain_steps_apply(w)) return 0;
    log_room(w, 1);
    return take_plain(w, text, count, stop_column, *take);
}

void win_defer_cells(WINDOW* w)
{
    if (!w || !w->cells || w == deferral.window) return;
    if (deferral.window) win_settle_cells(deferral.window);
    start_deferral(w);
}

void win_settle_deferred()
{
    if (deferral.window) win_settle_cells(deferral.window);
}

void win_settle_cells(WINDOW* w)
{
    if (!w || w != deferral.window) return;
    // The replay runs the same emulation with the cells on, so it ends in
    // the state the deferred writes left.
    replay_log(w);
}
