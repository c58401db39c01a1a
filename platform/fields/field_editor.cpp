// The in-place text field editor.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "layouts/config.h"
#include "platform/context/run_records.h"
#include "platform/context/session_link.h"
#include "platform/fields/fields.h"
#include "platform/fields/fields_internal.h"
#include "platform/input/bios_keys.h"
#include "platform/screen/window.h"
#include "platform/terminal/terminal.h"

namespace {

// The ASCII DEL code edits like the Del key; is_printable leaves 127 out, so it is never typed
// into the text.
constexpr uint16_t KEY_DEL_ASCII = 127;

// State of one edit. Between keys 0 <= cur <= len <= room holds and text[len] is the NUL. For a
// heap text, text and *heap name the same block, so a change of one must reach the other.
struct FIELDSTATE {
    char* text;   // NUL-terminated; the fixed buffer or the heap block
    char** heap;  // null for a fixed buffer
    int len;
    int room;       // characters the text can hold without growing
    int start_col;  // 1-based screen column and row of the field
    int row;
    int width;
    int view;  // first text index shown
    // Column start_col shows text[view]; a text index i is at start_col + i - view.
    int cur;   // cursor index into the text
    bool insert;
};

bool call_ended() { return run_session().logged_off != 0; }

bool redisplay_requested() { return (run_options().flags & OPTF_REDRAW_INPUT) != 0; }

void clear_redisplay() { run_options().flags &= static_cast<uint16_t>(~OPTF_REDRAW_INPUT); }

bool is_printable(uint16_t key) { return (key >= 32 && key <= 126) || (key >= 128 && key <= 255) || key == 28; }

// Shows text[from..] from screen offset `from - view` to the field's end,
// padded with blanks.
void show_from(FIELDSTATE& f, int from)
{
    // Text left of the view has no column, so drawing starts at the view's edge.
    if (from < f.view) from = f.view;
    goto_xy(static_cast<unsigned>(f.start_col + from - f.view), static_cast<unsigned>(f.row));
    int column = from - f.view;
    for (int i = from; i < f.len && column < f.width; ++i, ++column) out_char(static_cast<uint8_t>(f.text[i]));
    // The blanks wipe what a longer text left behind, so a deletion needs no separate erase.
    for (; column < f.width; ++column) out_char(' ');
}

void show_all(FIELDSTATE& f) { show_from(f, f.view); }

// Makes room for one more character; false when the text cannot grow.
bool grow(FIELDSTATE& f)
{
    if (f.len < f.room) return true;
    // A fixed buffer is full here, and a heap text stops at its limit; the key is then dropped by
    // type_char.
    if (!f.heap || f.len >= FIELD_HEAP_MAX) return false;
    // Room for len + 1 characters and the NUL: a text of 5 gets 7 bytes and room becomes 6.
    char* bigger = static_cast<char*>(std::realloc(f.text, static_cast<size_t>(f.len) + 2));
    if (!bigger) return false;
    // realloc may have moved the block, so the owner's pointer is updated at once and never names
    // freed memory.
    f.text = bigger;
    *f.heap = bigger;
    f.room = f.len + 1;
    return true;
}

void keep_cursor_in_view(FIELDSTATE& f)
{
    // The cursor may stand one column past the field, as it does after the last character. With
    // width 10 and view 0, cur 10 scrolls nothing, while cur 11 moves the view to 1.
    int old = f.view;
    if (f.cur < f.view)
        f.view = f.cur;
    else if (f.cur - f.view > f.width)
        f.view = f.cur - f.width;
    if (f.view != old) show_all(f);
}

void type_char(FIELDSTATE& f, uint8_t c)
{
    // Only insertion before existing text shifts the tail; at the end, insert and overwrite modes
    // both append below.
    if (f.insert && f.cur < f.len) {
        if (!grow(f)) return;
        // The count takes the NUL along: inserting at 2 in a text of 5 moves 4 bytes.
        std::memmove(f.text + f.cur + 1, f.text + f.cur, static_cast<size_t>(f.len - f.cur) + 1);
        f.text[f.cur] = static_cast<char>(c);
        ++f.len;
        show_from(f, f.cur);
        ++f.cur;
        return;
    }
    // Overwriting inside the text keeps its length, so room is needed only at the end.
    if (f.cur == f.len) {
        if (!grow(f)) return;
        ++f.len;
        f.text[f.len] = 0;
    }
    f.text[f.cur] = static_cast<char>(c);
    // A character beyond the right edge is stored but not drawn; keep_cursor_in_view then scrolls
    // and redraws the field.
    if (f.cur - f.view < f.width) {
        goto_xy(static_cast<unsigned>(f.start_col + f.cur - f.view), static_cast<unsigned>(f.row));
        out_char(c);
    }
    ++f.cur;
}

void backspace(FIELDSTATE& f)
{
    if (f.cur == 0) return;
    // Taken before len and cur change. In this common case blanking one cell is enough, which
    // spares a caller's line a full redraw.
    bool at_end_unscrolled = f.cur == f.len && f.view == 0;
    std::memmove(f.text + f.cur - 1, f.text + f.cur, static_cast<size_t>(f.len - f.cur) + 1);
    --f.len;
    --f.cur;
    if (at_end_unscrolled) {
        goto_xy(static_cast<unsigned>(f.start_col + f.cur), static_cast<unsigned>(f.row));
        out_char(' ');
    } else {
        if (f.cur < f.view) f.view = f.cur;
        show_all(f);
    }
}

void delete_at_cursor(FIELDSTATE& f)
{
    if (f.cur >= f.len) return;
    // len - cur bytes are the characters after the cursor plus the NUL.
    std::memmove(f.text + f.cur, f.text + f.cur + 1, static_cast<size_t>(f.len - f.cur));
    --f.len;
    show_from(f, f.cur);
}

bool is_word_char(char c) { return c != ' '; }

// Skips blanks to the left, then the word before them: from the end of "one two  " the cursor goes
// to 4, the t of "two".
void previous_word(FIELDSTATE& f)
{
    int i = f.cur;
    while (i > 0 && !is_word_char(f.text[i - 1])) --i;
    while (i > 0 && is_word_char(f.text[i - 1])) --i;
    f.cur = i;
}

// Leaves the current word and the blanks after it, so it stops at the next word's first character
// or at len.
void next_word(FIELDSTATE& f)
{
    int i = f.cur;
    while (i < f.len && is_word_char(f.text[i])) ++i;
    while (i < f.len && !is_word_char(f.text[i])) ++i;
    f.cur = i;
}

// Cuts the text at from, which also becomes the cursor. The heap block keeps its size until
// finish, so room stays right.
void clear_from(FIELDSTATE& f, int from)
{
    f.text[from] = 0;
    f.len = from;
    f.cur = from;
    if (f.cur < f.view) f.view = f.cur;
    show_all(f);
}

// One key; false when it ends the field.
bool apply_key(FIELDSTATE& f, uint16_t key)
{
    switch (key) {
    case BIOS_KEY_ENTER: return false;
    case BIOS_KEY_ESC:
    case BIOS_KEY_UP:
    case BIOS_KEY_DOWN:
    case BIOS_KEY_PGUP:
    // Pushed back so that the form can read the key that ended the field and act on it.
    case BIOS_KEY_PGDN: unget_key(key); return false;
    case BIOS_KEY_BACKSPACE: backspace(f); return true;
    case BIOS_KEY_DEL:
    case KEY_DEL_ASCII: delete_at_cursor(f); return true;
    case BIOS_KEY_HOME: f.cur = 0; return true;
    case BIOS_KEY_END: f.cur = f.len; return true;
    case BIOS_KEY_LEFT:
        if (f.cur > 0) --f.cur;
        return true;
    case BIOS_KEY_RIGHT:
        if (f.cur < f.len) ++f.cur;
        return true;
    case BIOS_KEY_INS: f.insert = !f.insert; return true;
    case BIOS_KEY_CTRL_LEFT: previous_word(f); return true;
    case BIOS_KEY_CTRL_RIGHT: next_word(f); return true;
    case BIOS_KEY_CTRL_END: clear_from(f, f.cur); return true;
    case BIOS_KEY_CTRL_HOME: clear_from(f, 0); return true;
    default: break;
    }
    // Other keys are ignored without ending the field.
    if (is_printable(key)) type_char(f, static_cast<uint8_t>(key));
    return true;
}

// A printable key pushed back starts a new value: the form began the
// field with the key the user typed. Keys typed after it may already wait
// (a quick typist, a telnet packet holding "60"): they follow the first
// one into the new value, never into the old one.
bool starts_with_typed_key()
{
    // Only looks at the key; it stays pushed back for the edit loop. Extended keys above 255 leave
    // the old text in place.
    uint16_t pushed = pushed_key;
    return pushed >= 32 && pushed <= 255 && pushed != 127;
}

void finish(FIELDSTATE& f, int size)
{
    if (f.heap) {
        // After the free f.text dangles, but len is 0, so the redraw below reads nothing through
        // it.
        if (f.len == 0) {
            std::free(f.text);
            *f.heap = nullptr;
        } else {
            char* fitted = static_cast<char*>(std::realloc(f.text, static_cast<size_t>(f.len) + 1));
            // If the shrink fails the old block is still valid and *f.heap still names it.
            if (fitted) *f.heap = fitted;
            f.text = *f.heap;
        }
    } else if (size >= 0) {
        // Goes through unsigned char because toupper is undefined for negative values other than
        // EOF.
        for (int i = 0; i < f.len; ++i)
            f.text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(f.text[i])));
    }
    // The finished field shows the start of its text, even if the edit had scrolled.
    f.view = 0;
    if (f.len > 0)
        show_all(f);
    else
        show_from(f, 0);
    if (size >= 0)
        out_char('\n');
    else
        goto_xy(static_cast<unsigned>(f.start_col), static_cast<unsigned>(f.row));
}

bool open_text(FIELDSTATE& f, char** text, int size, char* buffer)
{
    f.heap = nullptr;
    if (buffer) {
        // The sign of size carries only the finishing style: -9 and 9 both mean 9 bytes, or 8
        // characters.
        int bytes = size < 0 ? -size : size;
        if (bytes < 1) return false;
        // Ends the text inside the buffer before strlen runs, even when the caller's bytes hold no
        // NUL.
        buffer[bytes - 1] = 0;
        f.text = buffer;
        f.len = static_cast<int>(std::strlen(buffer));
        f.room = bytes - 1;
        return true;
    }
    if (!text) return false;
    // A null text gets a one-byte block, so the editor always has a NUL to work on; finish frees
    // it if nothing was typed.
    if (!*text) {
        *text = static_cast<char*>(std::malloc(1));
        if (!*text) return false;
        (*text)[0] = 0;
    }
    f.heap = text;
    f.text = *text;
    f.len = static_cast<int>(std::strlen(f.text));
    // The block's true size is unknown, so room is taken as just the present length and the first
    // added character reallocates.
    f.room = f.len;
    return true;
}

}  // namespace

int field_cursor_column() { return win_where_x(console_windows[0]); }

int field_cursor_row() { return win_where_y(console_windows[0]); }

int edit_field(char** text, int size, char* buffer, int end_column)
{
    session_link().set_color(COLOR_EDITOR_DATA);
    FIELDSTATE f{};
    if (!open_text(f, text, size, buffer)) return 0;
    // Must come after open_text, which sets text and len. room is left alone, since the storage is
    // as large as before.
    if (starts_with_typed_key()) {
        f.text[0] = 0;
        f.len = 0;
    }
    f.start_col = field_cursor_column();
    f.row = field_cursor_row();
    // With the cursor at column 20 and end_column 80 the field is 60 wide.
    f.width = end_column - f.start_col;
    if (f.width < 1) f.width = 1;
    f.insert = true;
    show_all(f);
    while (!call_ended()) {
        // The flag is cleared before drawing, so a request that arrives during the redraw is
        // served on the next pass.
        if (redisplay_requested()) {
            clear_redisplay();
            show_all(f);
        }
        keep_cursor_in_view(f);
        goto_xy(static_cast<unsigned>(f.start_col + f.cur - f.view), static_cast<unsigned>(f.row));
        uint16_t key = wait_key();
        // Waiting may end without a key. Going round again lets the loop condition see the ended
        // call, or the redraw run, instead of applying a false key.
        if (call_ended() || (key == 0 && redisplay_requested())) continue;
        if (!apply_key(f, key)) break;
    }
    finish(f, size);
    // The length is read after finish, which changes the storage but not len.
    return f.len > 0 ? f.len + 1 : 0;
}

int edit_string(char** text, int size, char* buffer) { return edit_field(text, size, buffer, 80); }
