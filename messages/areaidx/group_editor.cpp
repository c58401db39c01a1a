/*
 * Edits the names and SACS of area groups in two nested key loops. edit_group_list reads all
 * records into memory, closes the file and redraws the list after each handled key; Enter hands
 * over to edit_group, which opens the file itself and writes one record back, after which the list
 * rereads that record. Both loops check for an ended call after waiting for a key, so a dropped
 * session leaves them. The list changes an output flag and the page length for its own use and
 * restores them on the way out.
 */
#include "messages/areaidx/group_editor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "layouts/text_field.h"
#include "messages/areaidx/area_groups.h"
#include "platform/context/run_records.h"
#include "platform/context/session_link.h"
#include "platform/fields/fields.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/dos_path.h"
#include "platform/screen/window.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/remote_keys.h"
#include "platform/terminal/terminal.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"

namespace {

constexpr int COLOR_LABEL = 4;
constexpr int COLOR_VALUE = 5;
constexpr int COLOR_EDITING = 26;
constexpr int LIST_ROWS_DEFAULT = 20;
// Three digits, a space and thirty characters make 34, the width of the highlighted cursor line.
constexpr int LINE_WIDTH = 34;  // "%-3d %-30s"
constexpr int NAME_ROW = 1;
constexpr int SACS_ROW = 2;
// The label takes ten columns and its colon the eleventh, so values start in column 12.
constexpr int VALUE_COLUMN = 12;

bool call_ended() { return run_session().logged_off != 0; }

// Rows of the terminal window below the list's header.
int list_rows()
{
    WINDOW* w = win_find(console_windows[0]);
    // A window with top 1 and bottom 25 gives 23 rows. The result is held to 1..GROUP_COUNT, so
    // paging moves by at least one line and the list never needs more rows than there are groups.
    int rows = w ? w->bottom - w->top - 1 : LIST_ROWS_DEFAULT;
    if (rows < 1) rows = 1;
    return rows > GROUP_COUNT ? GROUP_COUNT : rows;
}

// Reads group g; records past the end of a short file are empty.
bool read_group(FILE* f, int g, GROUPREC* rec)
{
    std::memset(rec, 0, sizeof *rec);
    if (fseek(f, static_cast<long>(g) * static_cast<long>(sizeof *rec), SEEK_SET) != 0) return false;
    size_t n = fread(rec, 1, sizeof *rec, f);
    // A record cut off by the end of the file keeps the bytes that were read, and the rest is
    // zeroed.
    if (n < sizeof *rec) std::memset(reinterpret_cast<char*>(rec) + n, 0, sizeof *rec - n);
    force_text_terminator(rec->name);
    force_text_terminator(rec->sacs);
    return true;
}

// The group file of the kind, opened for reading and writing; a missing
// one is made with 256 empty groups.
FILE* open_group_file(int kind, char* path, size_t size)
{
    make_group_path(path, size, kind);
    if (!path[0]) return nullptr;
    FILE* f = shared_open(path, "r+b");
    // A file that exists but would not open must not reach the w+b open below, which would empty
    // it.
    if (f != nullptr || host_exists(path)) return f;
    f = shared_open(path, "w+b");
    if (f == nullptr) {
        log_file_error(path, errno);
        return nullptr;
    }
    std::vector<GROUPREC> empty(GROUP_COUNT, GROUPREC{});
    // Flushing here brings a write error out before the caller starts to use the new file.
    if (fwrite(empty.data(), sizeof(GROUPREC), empty.size(), f) != empty.size() || fflush(f) != 0) {
        log_file_error(path, errno);
        fclose(f);
        return nullptr;
    }
    return f;
}

void show_group_row(const char* label, const char* value)
{
    session_link().set_color(COLOR_LABEL);
    out_printf("%-10s:", label);
    session_link().set_color(COLOR_VALUE);
    out_printf("%-68.68s\n", value);
}

void show_group_field(int which, const GROUPREC& rec)
{
    goto_xy(VALUE_COLUMN, static_cast<unsigned>(which == 0 ? NAME_ROW : SACS_ROW));
    // Padding to 68 characters overwrites what is left of a longer earlier value.
    out_printf("%-68.68s", which == 0 ? rec.name : rec.sacs);
}

void draw_list(const std::vector<GROUPREC>& groups, int top, int cursor, int rows)
{
    clear_screen();
    session_link().set_color(COLOR_LABEL);
    out_printf(" #  Name");
    session_link().set_color(COLOR_VALUE);
    for (int r = 0; r < rows && top + r < GROUP_COUNT; ++r) {
        // Row 1 holds the header, so line r goes to row r + 2: with top 10, group 12 stands in row
        // 4.
        goto_xy(1, static_cast<unsigned>(r + 2));
        out_printf("%-3d %-30s", top + r, groups[static_cast<size_t>(top + r)].name);
    }
    goto_xy(1, static_cast<unsigned>(cursor - top + 2));
    toggle_field_highlight(LINE_WIDTH);
}

// The top line that keeps the cursor in view and the window within the
// groups.
int keep_in_view(int top, int cursor, int rows)
{
    // With 20 rows and top 0, moving the cursor to 20 makes top 1; a top of 250 is pulled back to
    // 236, so that the last page is full.
    if (cursor < top) top = cursor;
    if (cursor >= top + rows) top = cursor - rows + 1;
    if (top > GROUP_COUNT - rows) top = GROUP_COUNT - rows;
    return top < 0 ? 0 : top;
}

}  // namespace

void edit_group(int group, int kind)
{
    if (group < 0 || group >= GROUP_COUNT) return;
    char path[DOS_PATH_SIZE];
    make_group_path(path, sizeof path, kind);
    // Opens an existing file and creates none; edit_group_list has already made it by the time it
    // calls here.
    FILE* f = path[0] ? shared_open(path, "r+b") : nullptr;
    if (f == nullptr) return;
    GROUPREC rec;
    read_group(f, group, &rec);
    for (unsigned row = 1; row <= 4; ++row) {
        goto_xy(1, row);
        clear_eol();
    }
    goto_xy(1, NAME_ROW);
    show_group_row("Name", rec.name);
    show_group_row("SACS", rec.sacs);
    int field = 0;
    for (;;) {
        // The field is drawn in the editing colour while a key is awaited, then redrawn in the
        // value colour before the key is acted on, so no highlight stays behind.
        session_link().set_color(COLOR_EDITING);
        show_group_field(field, rec);
        uint16_t key = wait_key();
        session_link().set_color(COLOR_VALUE);
        show_group_field(field, rec);
        if (call_ended() || key == KEY_ESC) break;
        if (key == KEY_UP) {
            field = 0;
        } else if (key == KEY_DOWN) {
            field = 1;
        } else if (key <= 256) {
            // A typed character opens the field and is put back to become the first input of
            // edit_string; Enter just opens the field.
            if (key != '\r') unget_key(key);
            goto_xy(VALUE_COLUMN, static_cast<unsigned>(field == 0 ? NAME_ROW : SACS_ROW));
            // Negative sizes: as typed, not upper-cased.
            if (field == 0)
                edit_string(nullptr, -static_cast<int>(sizeof rec.name), rec.name);
            else
                edit_string(nullptr, -static_cast<int>(sizeof rec.sacs), rec.sacs);
            force_text_terminator(rec.name);
            force_text_terminator(rec.sacs);
            if (call_ended()) break;
        }
    }
    // Esc and an ended call both arrive here, so the record is written back in either case, with
    // its reserved bytes zeroed.
    std::memset(rec.reserved, 0, sizeof rec.reserved);
    if (fseek(f, static_cast<long>(group) * static_cast<long>(sizeof rec), SEEK_SET) != 0 ||
        fwrite(&rec, sizeof rec, 1, f) != 1 || fflush(f) != 0)
        log_file_error(path, errno);
    fclose(f);
}

void edit_group_list(int kind)
{
    char path[DOS_PATH_SIZE];
    FILE* f = open_group_file(kind, path, sizeof path);
    if (f == nullptr) return;
    std::vector<GROUPREC> groups(GROUP_COUNT);
    for (int g = 0; g < GROUP_COUNT; ++g) read_group(f, g, &groups[static_cast<size_t>(g)]);
    fclose(f);
    out_state.flags |= OUTF_CODES_AS_TEXT;
    // The saved length and the flag above are restored after the loop, so the loop has to be left
    // by break and not by return.
    uint8_t saved_page = out_state.page_lines;
    set_page_length(0, 0);
    int rows = list_rows();
    int top = 0;
    int cursor = 0;
    draw_list(groups, top, cursor, rows);
    for (;;) {
        uint16_t key = wait_key();
        if (call_ended() || key == KEY_ESC) break;
        switch (key) {
        case KEY_UP: cursor = cursor > 0 ? cursor - 1 : 0; break;
        case KEY_DOWN: cursor = cursor < GROUP_COUNT - 1 ? cursor + 1 : cursor; break;
        case KEY_PGUP:
            // Cursor and top move together by a page: with 20 rows, cursor 25 and top 10 become 5
            // and 0.
            cursor = cursor >= rows ? cursor - rows : 0;
            top = top >= rows ? top - rows : 0;
            break;
        case KEY_PGDN:
            cursor = cursor + rows < GROUP_COUNT ? cursor + rows : GROUP_COUNT - 1;
            // May run past the last page; keep_in_view brings it back before drawing.
            top += rows;
            break;
        case KEY_HOME: cursor = top = 0; break;
        case KEY_END:
            cursor = GROUP_COUNT - 1;
            top = GROUP_COUNT - rows;
            break;
        case '\r': {
            edit_group(cursor, kind);
            // Reads the record back from disk so that the list shows what was stored. If the file
            // will not open, the old line stays.
            FILE* again = shared_open(path, "rb");
            if (again != nullptr) {
                read_group(again, cursor, &groups[static_cast<size_t>(cursor)]);
                fclose(again);
            }
            break;
        }
        // Skips the redraw below for keys that have no effect.
        default: continue;
        }
        top = keep_in_view(top, cursor, rows);
        draw_list(groups, top, cursor, rows);
    }
    clear_screen();
    out_state.flags &= static_cast<uint16_t>(~OUTF_CODES_AS_TEXT);
    set_page_length(saved_page, saved_page != 0);
}
