// Painting a window onto the current paint target: frame, title, footer,
// shadow and the visible, uncovered part of its buffer.
#include <algorithm>
#include <cstring>

#include "platform/screen/screen_state.h"
#include "platform/screen/video.h"
#include "platform/screen/window.h"

namespace {

constexpr uint8_t SHADOW_ATTR = 8;

enum COVERKIND : uint8_t { VISIBLE = 0, COVERED = 1, SHADOWED = 2 };

struct FRAMESET {
    uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right, left_bracket, right_bracket;
};

constexpr FRAMESET DOUBLE = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xB5, 0xC6};
constexpr FRAMESET SINGLE = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9, 0xB4, 0xC3};

// How a window above covers the screen cell (column, row).
COVERKIND cover_test(const WINDOW* o, int column, int row)
{
    if (o->flags & WINF_HIDDEN) return VISIBLE;
    if (o->frame_attr == 0) {
        bool in = column >= o->left && column < o->right && row >= o->top && row < o->bottom;
        return in ? COVERED : VISIBLE;
    }
    if (row >= o->top - 1 && row <= o->bottom && column >= o->left - 1 && column <= o->right) return COVERED;
    if (column == o->right + 1 && row >= o->top && row <= o->bottom) return SHADOWED;
    if (row == o->bottom + 1 && column >= o->left && column <= o->right + 1) return SHADOWED;
    return VISIBLE;
}

// Whether the frame-and-shadow rectangle of o touches the row within the
// column range [from, to).
bool touches_row(const WINDOW* o, int row, int from, int to)
{
    if (o->flags & WINF_HIDDEN) return false;
    int l = o->left, t = o->top, r = o->right - 1, b = o->bottom - 1;
    if (o->frame_attr) {
        l -= 1;
        t -= 1;
        r += 2;
        b += 2;
    }
    return row >= t && row <= b && r >= from && l < to;
}

// Marks mask cells [from, to) of the screen columns [first, last] (clipped
// to the mask's columns) as `kind`, the way the cover test's results merge:
// covered stays covered, a shadow darkens only what is still visible.
void mark_cover(uint8_t* mask, int from, int to, int first, int last, COVERKIND kind)
{
    int a = std::max(first, from);
    int b = std::min(last + 1, to);
    for (int c = a; c < b; ++c) {
        uint8_t& m = mask[c - from];
        if (kind == COVERED || m == VISIBLE) m = kind;
    }
}

// What cover_test gives for every column of the row, as column ranges: the
// frame-and-content rectangle (or the content alone without a frame), the
// shadow column right of it and the shadow row below it.
void mark_window_cover(const WINDOW* o, int row, int from, int to, uint8_t* mask)
{
    if (o->frame_attr == 0) {
        if (row >= o->top && row < o->bottom) mark_cover(mask, from, to, o->left, o->right - 1, COVERED);
        return;
    }
    if (row >= o->top - 1 && row <= o->bottom) {
        mark_cover(mask, from, to, o->left - 1, o->right, COVERED);
        if (row >= o->top) mark_cover(mask, from, to, o->right + 1, o->right + 1, SHADOWED);
    } else if (row == o->bottom + 1) {
        mark_cover(mask, from, to, o->left, o->right + 1, SHADOWED);
    }
}

// Builds the cover mask of one screen row; returns false when no window
// above touches it.
bool build_cover_mask(const WINDOW* w, int row, int from, int to, uint8_t* mask)
{
    bool any = false;
    for (const WINDOW* o = w->prev; o; o = o->prev) {
        if (!touches_row(o, row, from, to)) continue;
        if (!any) {
            std::memset(mask, VISIBLE, static_cast<size_t>(to - from));
            any = true;
        }
        mark_window_cover(o, row, from, to, mask);
    }
    return any;
}

void put_paint(int column, int row, uint8_t character, uint8_t attr)
{
    if (column < 0 || row < 0 || column >= winscreen.columns || row >= winscreen.rows) return;
    uint8_t* p = paint_cell(column, row);
    p[0] = character;
    p[1] = attr;
}

// Top or bottom frame line, with its text in brackets.
void paint_frame_line(const WINDOW* w, int row, uint8_t left_corner, uint8_t right_corner, const char* text,
                      uint8_t text_attr, const FRAMESET& set)
{
    uint8_t fa = w->frame_attr;
    if (w->left > 0) put_paint(w->left - 1, row, left_corner, fa);
    for (int c = w->left; c < w->right; ++c) put_paint(c, row, set.horizontal, fa);
    if (w->right < winscreen.columns) put_paint(w->right, row, right_corner, fa);
    if (!text) return;
    int pos = w->left;
    if (pos < w->right) put_paint(pos++, row, set.left_bracket, fa);
    for (const char* s = text; *s && pos < w->right; ++s) put_paint(pos++, row, static_cast<uint8_t>(*s), text_attr);
    if (pos < w->right) put_paint(pos, row, set.right_bracket, fa);
}

void paint_shadow(const WINDOW* w)
{
    auto darken = [](int column, int row) {
        if (column >= 0 && row >= 0 && column < winscreen.columns && row < winscreen.rows)
            paint_cell(column, row)[1] = SHADOW_ATTR;
    };
    for (int r = w->top; r <= w->bottom; ++r) darken(w->right + 1, r);
    for (int c = w->left; c <= w->right + 1; ++c) darken(c, w->bottom + 1);
}

void paint_frame(const WINDOW* w)
{
    const FRAMESET& set = (w->flags & WINF_ACTIVE) ? DOUBLE : SINGLE;
    if (w->top > 0) paint_frame_line(w, w->top - 1, set.top_left, set.top_right, w->title, w->title_attr, set);
    if (w->bottom < winscreen.rows)
        paint_frame_line(w, w->bottom, set.bottom_left, set.bottom_right, w->footer, w->footer_attr, set);
    for (int r = w->top; r < w->bottom; ++r) {
        if (w->left > 0) put_paint(w->left - 1, r, set.vertical, w->frame_attr);
        if (w->right < winscreen.columns) put_paint(w->right, r, set.vertical, w->frame_attr);
    }
    paint_shadow(w);
}

// Copies the buffer row shown on screen row `row` to the paint target.
void paint_screen_row(WINDOW* w, int row)
{
    int buffer_row = row - w->top + w->view_y;
    int width = w->right - w->left;
    if (buffer_row < 0 || buffer_row >= w->buf_rows || width <= 0) return;
    int count = std::min(width, w->buf_cols - w->view_x);
    if (count <= 0) return;
    const uint8_t* src = buffer_cell(w, w->view_x, buffer_row);
    uint8_t* dst = paint_cell(w->left, row);
    uint8_t mask[VIDEO_MAX_COLUMNS];
    if (!build_cover_mask(w, row, w->left, w->left + count, mask)) {
        std::memcpy(dst, src, static_cast<size_t>(count) * 2);
        return;
    }
    // Runs of visible cells in one move each; covered cells are skipped,
    // shadowed ones get their character with the shadow attribute.
    for (int i = 0; i < count;) {
        int run = i;
        while (run < count && mask[run] == VISIBLE) ++run;
        std::memcpy(dst + i * 2, src + i * 2, static_cast<size_t>(run - i) * 2);
        for (i = run; i < count && mask[i] != VISIBLE; ++i) {
            if (mask[i] == SHADOWED) {
                dst[i * 2] = src[i * 2];
                dst[i * 2 + 1] = SHADOW_ATTR;
            }
        }
    }
}

// Screen rows [from, to) of the window's content. With no window above and
// a buffer exactly as wide as the screen, shown from its first column, the
// rows lie end to end both in the buffer and on the screen: one move.
void paint_screen_rows(WINDOW* w, int from, int to)
{
    int width = w->right - w->left;
    bool contiguous = !w->prev && w->left == 0 && w->view_x == 0 && width == winscreen.columns && w->buf_cols == width;
    if (!contiguous) {
        for (int r = from; r < to; ++r) paint_screen_row(w, r);
        return;
    }
    int first = w->top - w->view_y;  // screen row of buffer row 0
    from = std::max(from, first);
    to = std::min(to, first + static_cast<int>(w->buf_rows));
    if (from >= to) return;
    std::memcpy(paint_cell(0, from), buffer_cell(w, 0, from - first), static_cast<size_t>(to - from) * width * 2);
}

// Moves the view so that the cursor lies inside it; true when it moved.
bool follow_cursor(WINDOW* w)
{
    int width = w->right - w->left;
    int height = w->bottom - w->top;
    bool moved = false;
    int sx = w->left + w->cur_x - w->view_x;
    if (sx < w->left || sx >= w->right) {
        int vx = std::max(0, std::min<int>(w->cur_x, w->buf_cols - width));
        moved |= vx != w->view_x;
        w->view_x = static_cast<int16_t>(vx);
    }
    int sy = w->top + w->cur_y - w->view_y;
    if (sy < w->top || sy >= w->bottom) {
        int vy = std::max(0, std::min<int>(w->cur_y, w->buf_rows - height));
        moved |= vy != w->view_y;
        w->view_y = static_cast<int16_t>(vy);
    }
    return moved;
}

// Repaints held back between win_hold_repaint and win_release_repaint:
// the screen rows asked for (the view cannot move without `all`).
struct HELDREPAINT {
    WINDOW* window = nullptr;
    bool all = false;
    int low = VIDEO_MAX_ROWS;  // marked screen rows lie in [low, high)
    int high = 0;
    bool rows[VIDEO_MAX_ROWS] = {};
};

HELDREPAINT held;

void hold_rows(WINDOW* w, int rows)
{
    if (follow_cursor(w)) {
        held.all = true;
        return;
    }
    if (rows == 0 || held.all || (w->flags & WINF_HIDDEN)) return;
    int from = 0, to = 0;
    if (rows < 0) {
        from = w->top + (-rows - 1) - w->view_y;
        if (from < w->top || from >= w->bottom) return;
        to = from + 1;
    } else {
        from = std::max<int>(w->top, w->top + (rows - 1) - w->view_y);
        to = w->bottom;
    }
    if (from >= to) return;
    for (int r = from; r < to; ++r) held.rows[r] = true;
    held.low = std::min(held.low, from);
    held.high = std::max(held.high, to);
}

void paint_held_rows(WINDOW* w)
{
    if (held.all) {
        win_paint_content(w);
        return;
    }
    for (int r = held.low; r < held.high;) {
        if (!held.rows[r]) {
            ++r;
            continue;
        }
        int end = r;
        while (end < held.high && held.rows[end]) ++end;
        paint_screen_rows(w, r, end);
        r = end;
    }
}

}  // namespace

int screen_cover_attr(WINDOW* w, int column, int row)
{
    int result = COVER_NONE;
    for (const WINDOW* o = w->prev; o; o = o->prev) {
        COVERKIND k = cover_test(o, column, row);
        if (k == COVERED) return COVER_HIDDEN;
        if (k == SHADOWED) result = SHADOW_ATTR;
    }
    return result;
}

void win_paint_content(WINDOW* w)
{
    win_settle_deferred();
    if (w->flags & WINF_HIDDEN) return;
    paint_screen_rows(w, w->top, w->bottom);
}

void win_repaint_rows(int rows, WINDOW* w)
{
    // Deferred cells are painted when they are settled; the view still
    // follows the cursor as it would.
    if (win_cells_deferred(w)) {
        follow_cursor(w);
        return;
    }
    if (w == held.window) {
        hold_rows(w, rows);
        return;
    }
    if (follow_cursor(w)) {
        win_paint_content(w);
        return;
    }
    if (rows == 0 || (w->flags & WINF_HIDDEN)) return;
    if (rows < 0) {
        int screen_row = w->top + (-rows - 1) - w->view_y;
        if (screen_row >= w->top && screen_row < w->bottom) paint_screen_row(w, screen_row);
        return;
    }
    int from = std::max<int>(w->top, w->top + (rows - 1) - w->view_y);
    paint_screen_rows(w, from, w->bottom);
}

void win_paint_window(WINDOW* w)
{
    win_settle_deferred();
    if (w->flags & WINF_HIDDEN) return;
    if (w->frame_attr) paint_frame(w);
    if (w->right - w->left + w->view_x > w->buf_cols || w->bottom - w->top + w->view_y > w->buf_rows) {
        int vx = std::min<int>(w->view_x, w->buf_cols - (w->right - w->left));
        int vy = std::min<int>(w->view_y, w->buf_rows - (w->bottom - w->top));
        w->view_x = static_cast<int16_t>(std::max(0, vx));
        w->view_y = static_cast<int16_t>(std::max(0, vy));
        follow_cursor(w);
    }
    win_paint_content(w);
}

void win_hold_repaint(WINDOW* w)
{
    if (held.window) win_release_repaint(held.window);
    held.window = w;
}

void win_release_repaint(WINDOW* w)
{
    if (!w || w != held.window) return;
    paint_held_rows(w);
    // Only the marked span is cleared: the rest of the table stays clear.
    for (int r = held.low; r < held.high; ++r) held.rows[r] = false;
    held.window = nullptr;
    held.all = false;
    held.low = VIDEO_MAX_ROWS;
    held.high = 0;
}
