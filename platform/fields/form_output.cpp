// Labels, yes/no values, the question at the bottom and the highlight of
// the field under the cursor.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "layouts/config.h"
#include "platform/context/run_records.h"
#include "platform/context/session_link.h"
#include "platform/fields/fields.h"
#include "platform/fields/fields_internal.h"
#include "platform/screen/window.h"
#include "platform/terminal/terminal.h"

namespace {

// 81 characters and the NUL; vsnprintf cuts a longer label.
constexpr int LABEL_BUFFER = 82;
constexpr int QUESTION_ROW = 24;
// The terminal window's cells are read as rows of this many.
constexpr int ROW_CELLS = 80;
// Keys dropped at most before the question (all that can be waiting).
constexpr int DROP_LIMIT = 4096;

bool call_ended() { return run_session().logged_off != 0; }

bool redisplay_requested() { return (run_options().flags & OPTF_REDRAW_INPUT) != 0; }

void drop_waiting_keys()
{
    // Pushed-back and typed-ahead keys go first, then those still waiting, so that an earlier Y
    // cannot answer the question.
    pushed_key = 0;
    type_ahead[0] = 0;
    // The limit ends the loop even if keys keep arriving as fast as they are read.
    for (int i = 0; i < DROP_LIMIT && caller_key_waiting() && !call_ended(); ++i) get_key(1);
}

void clear_question_line()
{
    goto_xy(1, QUESTION_ROW);
    clear_eol();
}

}  // namespace

// The blank after "No" covers the s of a "Yes" shown there before.
void print_yes_no(int flag) { out_printf("%s", flag ? "Yes\n" : "No \n"); }

int confirm_at_bottom(const char* question)
{
    drop_waiting_keys();
    clear_question_line();
    out_printf("%s", question);
    int answer = -1;
    while (answer < 0) {
        // An ended call or a redraw request counts as no. The redraw flag stays set for the form
        // to handle.
        if (call_ended() || redisplay_requested()) return 0;
        uint16_t key = wait_key();
        if (call_ended() || redisplay_requested()) return 0;
        if (key == 'Y' || key == 'y')
            answer = 1;
        else if (key == 'N' || key == 'n')
            answer = 0;
    }
    clear_question_line();
    return answer;
}

int ask_save()
{
    int answer = confirm_at_bottom("Save?");
    // Wipes the whole form, not just the question line.
    clear_screen();
    return answer;
}

void print_label(const char* format, ...)
{
    char text[LABEL_BUFFER];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    session_link().set_color(COLOR_EDITOR_TEXT);
    bool in_data = false;
    for (const char* p = text; *p; ++p) {
        out_char(static_cast<uint8_t>(*p));
        // The first colon still prints in the label colour; what follows is data, so later colons,
        // as in 12:30, change nothing.
        if (*p == ':' && !in_data) {
            session_link().set_color(COLOR_EDITOR_DATA);
            in_data = true;
        }
    }
}

void toggle_field_highlight(int width)
{
    WINDOW* w = win_find(console_windows[0]);
    if (!w || width <= 0) return;
    win_settle_cells(w);
    // Keeps the copy within text, which holds one row and its NUL.
    if (width > ROW_CELLS) width = ROW_CELLS;
    long total = static_cast<long>(w->buf_rows) * w->buf_cols;
    // Cell index of the cursor: row 2, column 10 gives 170. A cell is two bytes, character then
    // attribute, so its attribute is byte 341.
    long first = static_cast<long>(w->cur_y) * ROW_CELLS + w->cur_x;
    if (first >= total) return;
    char text[ROW_CELLS + 1];
    int n = 0;
    for (; n < width && first + n < total; ++n) {
        char c = static_cast<char>(w->cells[(first + n) * 2]);
        // An empty cell holds 0, which would end the string early.
        text[n] = c == 0 ? ' ' : c;
    }
    text[n] = 0;
    uint8_t highlight = run_config().colors[COLOR_EDITOR_HIGHLIGHT];
    // The first cell's attribute tells the present state, so a second call at the same place
    // undoes the first.
    bool lit = w->cells[first * 2 + 1] == highlight;
    session_link().set_color(lit ? COLOR_EDITOR_DATA : COLOR_EDITOR_HIGHLIGHT);
    // The ANSI save and restore codes put the cursor back at the field's start, ready for the edit
    // or the next toggle.
    out_printf("\x1b[s%s\x1b[u", text);
}

int cursor_col_plus(int n) { return field_cursor_column() + n; }

// From column 5 to column 20 this prints 15 blanks: the one character padded to that width.
void pad_to_column(int column) { out_printf("%-*c", column - field_cursor_column(), ' '); }
