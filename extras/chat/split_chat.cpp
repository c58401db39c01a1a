// The split-screen chat for ANSI and Avatar callers: the sysop's half above,
// the caller's below, each under its bar and with a small line editor over
// a buffer of 80 lines, so that both can type at once.
//
// Rows: R rows of the caller's screen, split row S = R / 2 + 1. The sysop's
// bar is on row 1 and its text on rows 2 to S - 1; the caller's bar is on
// row S and its text on rows S + 1 to R - 2. A half works in row indices
// (screen row - 1) from its first to its end row index, the end excluded;
// the buffer line shown on a row follows from the current line on the
// cursor's row.
#include <cstdlib>
#include <cstring>

#include "extras/chat/chat_internal.h"
#include "layouts/config.h"
#include "layouts/text_field.h"
#include "platform/input/bios_keys.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/rip.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_codes.h"
#include "platform/terminal/terminal_context.h"
#include "session/paths/session_util.h"
#include "store/records/runstate.h"

namespace {

constexpr int HALF_LINES = 80;
constexpr int LAST_LINE = HALF_LINES - 1;
// A line holds at most 79 characters; byte 79 is always 0.
constexpr int LINE_BYTES = 80;
constexpr int LAST_COLUMN = 78;
// The wrap carries the last word along when a blank lies from here on.
constexpr int WRAP_FROM = 51;
constexpr int DEFAULT_ROWS = 23;
constexpr int SCREEN_COLUMNS = 80;
constexpr int BAR_TEXT_SIZE = 6;
constexpr int BAR_MIN_LENGTH = 5;
constexpr int BAR_MAX_LEAD = 15;
constexpr int TAB_WIDTH = 8;
// In the split screen the apostrophe ends a word too.
constexpr const char DELIMITERS[] = " ,.!;?'";

constexpr uint8_t AVATAR_LEAD = 0x16;
constexpr uint8_t AVATAR_SCROLL_UP = 0x0A;
constexpr uint8_t AVATAR_SCROLL_DOWN = 0x0B;

constexpr int HALF_SYSOP = 0;
constexpr int HALF_CALLER = 1;
constexpr int HALF_NONE = -1;

using LINE = char[LINE_BYTES];

struct CHATHALF {
    LINE* lines;  // HALF_LINES lines
    int column;   // 0..LAST_COLUMN
    int row;      // row index of the cursor
    int line;     // current buffer line
    int insert;   // 1 insert, 0 overwrite
    int first;    // first row index
    int end;      // end row index (excluded)
    int colour;   // COLORNUM of the half's text
    PENDINGTEXT pending;
};

struct SPLITCHAT {
    CHATHALF halves[2];
    const CHATABBREV* list;
    int active;
    bool avatar;
};

int line_length(const char* l) { return static_cast<int>(strnlen(l, LINE_BYTES - 1)); }

// The column just behind the line's last character.
int column_behind(const char* l)
{
    int n = line_length(l);
    return n > LAST_COLUMN ? LAST_COLUMN : n;
}

void place(const CHATHALF& h) { goto_xy(static_cast<unsigned>(h.column + 1), static_cast<unsigned>(h.row + 1)); }

// Buffer line shown on row r.
int line_on_row(const CHATHALF& h, int r) { return h.line + (r - h.row); }

void show_row(const CHATHALF& h, int r, int index)
{
    goto_xy(1, static_cast<unsigned>(r + 1));
    if (index >= 0 && index <= LAST_LINE && h.lines[index][0] != '\0') out_printf("%s", h.lines[index]);
    clear_eol();
}

// The half drawn with buffer line top on its first row.
void redraw_half(const CHATHALF& h, int top)
{
    for (int r = h.first; r < h.end; ++r) show_row(h, r, top + (r - h.first));
}

void reprint_from(const CHATHALF& h, int column)
{
    goto_xy(static_cast<unsigned>(column + 1), static_cast<unsigned>(h.row + 1));
    const char* l = h.lines[h.line];
    if (column < line_length(l)) out_printf("%s", l + column);
    clear_eol();
}

// The next buffer line; past the last one the buffer moves up a line.
// True when it moved.
bool chat_next_line(CHATHALF& h)
{
    if (h.line < LAST_LINE) {
        ++h.line;
        return false;
    }
    std::memmove(h.lines[0], h.lines[1], sizeof(LINE) * LAST_LINE);
    std::memset(h.lines[LAST_LINE], 0, sizeof(LINE));
    return true;
}

void send_avatar_scroll(const CHATHALF& h, uint8_t command)
{
    const char bytes[] = {
        static_cast<char>(AVATAR_LEAD), static_cast<char>(command),        1,   static_cast<char>(h.first + 1), 1,
        static_cast<char>(h.end),       static_cast<char>(SCREEN_COLUMNS), '\0'};
    out_printf("%s", bytes);
}

// The cursor went below the last row.
void chat_scroll_up(SPLITCHAT& c, CHATHALF& h)
{
    if (c.avatar) {
        send_avatar_scroll(h, AVATAR_SCROLL_UP);
        h.row = h.end - 1;
        show_row(h, h.row, h.line);
        return;
    }
    int top = h.line > 0 ? h.line - 1 : 0;
    redraw_half(h, top);
    h.row = h.first + (h.line - top);
}

// The cursor went above the first row.
void chat_scroll_down(SPLITCHAT& c, CHATHALF& h)
{
    if (c.avatar) {
        send_avatar_scroll(h, AVATAR_SCROLL_DOWN);
        h.row = h.first;
        show_row(h, h.row, h.line);
        return;
    }
    int top = h.line - (h.end - h.first - 1);
    if (top < 0) top = 0;
    redraw_half(h, top);
    h.row = h.first + (h.line - top);
}

void move_down(SPLITCHAT& c, CHATHALF& h)
{
    ++h.row;
    bool moved = chat_next_line(h);
    if (h.row >= h.end)
        chat_scroll_up(c, h);
    else if (moved)
        redraw_half(h, line_on_row(h, h.first));
}

void move_up(SPLITCHAT& c, CHATHALF& h)
{
    if (h.line == 0) return;
    --h.line;
    if (--h.row < h.first) chat_scroll_down(c, h);
}

void chat_page_up(CHATHALF& h)
{
    int n = h.end - h.first;
    h.line = h.line - n < 0 ? 0 : h.line - n;
    int top = h.line - n + 1 < 0 ? 0 : h.line - n + 1;
    redraw_half(h, top);
    h.row = h.first + (h.line - top);
}

void chat_page_down(CHATHALF& h)
{
    int n = h.end - h.first;
    h.line += n;
    if (h.line > LAST_LINE) h.line = LAST_LINE - n < 0 ? 0 : LAST_LINE - n;
    redraw_half(h, h.line);
    h.row = h.first;
}

void remove_at(char* l, int column)
{
    for (int i = column; i < LAST_COLUMN; ++i) l[i] = l[i + 1];
    l[LAST_COLUMN] = '\0';
}

bool try_expand(SPLITCHAT& c, CHATHALF& h, int terminator, bool sysop)
{
    const char* l = h.lines[h.line];
    int start = h.column;
    while (start > 0 && l[start - 1] != ' ' && l[start - 1] != '\0') --start;
    return expand_chat_abbrev(l + start, h.column - start, h.pending, c.list, terminator, sysop) != 0;
}

// The line is full: the word behind its last blank in the second half
// goes to the next line with the cursor.
void wrap_line(SPLITCHAT& c, CHATHALF& h)
{
    char* l = h.lines[h.line];
    int blank = -1;
    for (int n = LAST_COLUMN; n >= WRAP_FROM; --n) {
        if (l[n] == ' ') {
            blank = n;
            break;
        }
    }
    char moved[LINE_BYTES] = {};
    int count = 0;
    if (blank >= 0) {
        count = LAST_COLUMN - blank;
        std::memcpy(moved, l + blank + 1, static_cast<size_t>(count));
        std::memset(l + blank + 1, 0, static_cast<size_t>(LINE_BYTES - blank - 1));
        goto_xy(static_cast<unsigned>(blank + 2), static_cast<unsigned>(h.row + 1));
        clear_eol();
    }
    bool moved_up = chat_next_line(h);
    char* n = h.lines[h.line];
    if (count > 0) {
        // Whatever the new line held moves behind the word.
        std::memmove(n + count, n, static_cast<size_t>(LAST_COLUMN + 1 - count));
        std::memcpy(n, moved, static_cast<size_t>(count));
        n[LAST_COLUMN + 1] = '\0';
    }
    h.column = count;
    ++h.row;
    if (h.row >= h.end)
        chat_scroll_up(c, h);
    else if (moved_up)
        redraw_half(h, line_on_row(h, h.first));
    else
        show_row(h, h.row, h.line);
}

void type_character(SPLITCHAT& c, CHATHALF& h, int k, bool sysop)
{
    if (!pending_active(h.pending) && std::strchr(DELIMITERS, k) != nullptr && try_expand(c, h, k, sysop)) return;
    char* l = h.lines[h.line];
    int old = h.column;
    // Cells the cursor moved past become blanks, so the line stays one text.
    for (int i = line_length(l); i < old; ++i) l[i] = ' ';
    if (h.insert || l[old] == '\0') {
        for (int i = LAST_COLUMN; i > old; --i) l[i] = l[i - 1];
        l[LAST_COLUMN + 1] = '\0';
    }
    l[old] = static_cast<char>(k);
    ++h.column;
    // Text behind the cursor moved right: the rest of the line again.
    if (h.insert && l[old + 1] != '\0')
        reprint_from(h, old);
    else
        out_char(static_cast<uint8_t>(k));
    if (old == LAST_COLUMN) wrap_line(c, h);
}

void chat_half_key(SPLITCHAT& c, CHATHALF& h, int key, bool sysop)
{
    char* l = h.lines[h.line];
    switch (key) {
    case CHAT_KEY_BACKSPACE:
        if (h.column > 0) {
            remove_at(l, --h.column);
            reprint_from(h, h.column);
            break;
        }
        [[fallthrough]];
    case KEY_LEFT:
        if (h.column > 0) {
            --h.column;
        } else if (h.line > 0) {
            h.column = column_behind(h.lines[h.line - 1]);
            move_up(c, h);
        }
        break;
    case KEY_UP: move_up(c, h); break;
    case KEY_DOWN: move_down(c, h); break;
    case KEY_HOME: h.column = 0; break;
    case KEY_END: h.column = column_behind(l); break;
    case KEY_RIGHT:
        if (h.column < LAST_COLUMN) ++h.column;
        break;
    case KEY_PGUP: chat_page_up(h); break;
    case KEY_PGDN: chat_page_down(h); break;
    case CHAT_KEY_CTRL_V:
    case BIOS_KEY_INS: h.insert = !h.insert; break;
    case CHAT_KEY_DEL:
    case BIOS_KEY_DEL:
        remove_at(l, h.column);
        reprint_from(h, h.column);
        break;
    case CHAT_KEY_TAB:
        if (!pending_active(h.pending)) pend_blanks(h.pending, TAB_WIDTH - h.column % TAB_WIDTH);
        break;
    case CHAT_KEY_ENTER:
        if (!pending_active(h.pending) && try_expand(c, h, CHAT_KEY_ENTER, sysop)) break;
        h.column = 0;
        move_down(c, h);
        break;
    default:
        if ((key >= 32 && key <= 126) || (key >= 128 && key <= 255)) type_character(c, h, key, sysop);
        break;
    }
    place(h);
}

void draw_chat_bar(int which)
{
    const RUNSTATE& rs = run_state();
    char bar[BAR_TEXT_SIZE];
    get_text_field(bar, sizeof bar, which == HALF_SYSOP ? rs.config.sysop_chat_bar : rs.config.user_chat_bar);
    char name[sizeof rs.config.sysop_name > sizeof rs.session.user.alias ? sizeof rs.config.sysop_name
                                                                         : sizeof rs.session.user.alias];
    if (which == HALF_SYSOP)
        get_text_field(name, sizeof name, rs.config.sysop_name);
    else
        get_text_field(name, sizeof name, rs.session.user.alias);
    if (std::strlen(bar) < BAR_MIN_LENGTH) {
        out_printf("%s", name);
        return;
    }
    char* end = nullptr;
    long lead = std::strtol(bar, &end, 16);
    if (end == bar) lead = 1;
    if (lead < 0) lead = 0;
    if (lead > BAR_MAX_LEAD) lead = BAR_MAX_LEAD;
    for (long i = 0; i < lead; ++i) out_char(static_cast<uint8_t>(bar[1]));
    out_char(static_cast<uint8_t>(bar[2]));
    out_printf("%s", name);
    out_char(static_cast<uint8_t>(bar[3]));
    WINDOW* w = term_window();
    int column = w ? w->cur_x + 1 : 1;
    for (int i = column; i < SCREEN_COLUMNS; ++i) out_char(static_cast<uint8_t>(bar[4]));
}

void redraw_all(SPLITCHAT& c)
{
    for (CHATHALF& h : c.halves) {
        set_color(h.colour);
        redraw_half(h, line_on_row(h, h.first));
    }
    c.active = HALF_NONE;
}

int chat_rows()
{
    const RUNSTATE& rs = run_state();
    int rows = rs.runopts.term_rows != 0 ? rs.runopts.term_rows : DEFAULT_ROWS;
    WINDOW* w = term_window();
    int buffer_rows = w ? w->buf_rows : DEFAULT_ROWS + 1;
    if (rows >= buffer_rows || (rs.session.mode & MODE_LOCAL)) rows = buffer_rows - 1;
    return rows;
}

void lay_out(SPLITCHAT& c)
{
    int rows = chat_rows();
    int split = rows / 2 + 1;
    set_page_length(0, 0);
    clear_screen();
    out_state.flags |= OUTF_CODES_AS_TEXT;
    set_color(COLOR_SYSOP_BAR);
    draw_chat_bar(HALF_SYSOP);
    set_color(COLOR_USER_BAR);
    goto_xy(1, static_cast<unsigned>(split));
    draw_chat_bar(HALF_CALLER);
    CHATHALF& s = c.halves[HALF_SYSOP];
    s.first = 1;
    s.end = split - 1;
    s.row = s.first;
    s.colour = COLOR_SYSOP_CHAT;
    CHATHALF& u = c.halves[HALF_CALLER];
    u.first = split;
    u.end = rows - 2;
    u.row = u.first;
    u.colour = COLOR_USER_CHAT;
}

// The next key: the sysop's pending text, then the caller's, then a key
// typed. -1 when the call has ended.
int next_key(SPLITCHAT& c)
{
    CHATHALF& s = c.halves[HALF_SYSOP];
    CHATHALF& u = c.halves[HALF_CALLER];
    if (pending_active(s.pending)) return take_pending(s.pending) | KEY_LOCAL;
    if (pending_active(u.pending)) return take_pending(u.pending);
    give_back_chat_time_so_far();
    uint16_t key = get_key(0);
    if (key == KEY_CALL_ENDED) return -1;
    (key & KEY_LOCAL ? s : u).pending.chained = 0;
    return key;
}

void run_loop(SPLITCHAT& c)
{
    RUNOPTS& o = run_state().runopts;
    while (!chat_over()) {
        if (o.flags & OPTF_REDRAW_INPUT) {
            redraw_all(c);
            o.flags &= static_cast<uint16_t>(~OPTF_REDRAW_INPUT);
        }
        int key = next_key(c);
        if (key < 0 || chat_over()) break;
        if (o.flags & OPTF_REDRAW_INPUT) {
            redraw_all(c);
            o.flags &= static_cast<uint16_t>(~OPTF_REDRAW_INPUT);
        }
        int k = key & ~KEY_LOCAL;
        // A wait ended without a key (a redisplay, the chat key).
        if (k == 0) continue;
        int which = (key & KEY_LOCAL) ? HALF_SYSOP : HALF_CALLER;
        CHATHALF& h = c.halves[which];
        if (c.active != which) {
            set_color(h.colour);
            place(h);
            c.active = which;
        }
        if (which == HALF_SYSOP && k == CHAT_KEY_ESC) {
            o.activity = o.saved_activity;
            break;
        }
        chat_half_key(c, h, k, which == HALF_SYSOP);
    }
}

}  // namespace

void chat_split_screen(const CHATABBREV* list)
{
    SPLITCHAT c{};
    c.list = list;
    c.active = HALF_NONE;
    c.halves[HALF_SYSOP].lines = static_cast<LINE*>(std::calloc(HALF_LINES, sizeof(LINE)));
    c.halves[HALF_CALLER].lines = static_cast<LINE*>(std::calloc(HALF_LINES, sizeof(LINE)));
    if (c.halves[HALF_SYSOP].lines == nullptr || c.halves[HALF_CALLER].lines == nullptr) {
        std::free(c.halves[HALF_SYSOP].lines);
        std::free(c.halves[HALF_CALLER].lines);
        return;
    }
    for (CHATHALF& h : c.halves) h.insert = 1;
    c.avatar = term_language() == TERM_AVATAR;
    rip_reset_screen();
    WINDOW* w = term_window();
    if (w) w->keep_rows = 0;
    lay_out(c);
    run_loop(c);
    clear_screen();
    for (CHATHALF& h : c.halves) {
        drop_pending(h.pending);
        std::free(h.lines);
    }
}
