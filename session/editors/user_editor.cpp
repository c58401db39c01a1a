/*
 * A full-width sysop panel that shows one user record, as 43 fields or as a grid of access flags,
 * and edits it in place. user_editor_handler takes the events and hands keys to the routine of the
 * view or prompt in use. Text is typed straight into the window; store_field reads it back into
 * the record and save_editor_record saves that. The record is either the session's own, shared
 * with the rest of the program, or a copy merged into the user file on saving. load drops unsaved
 * edits, so the routines that step, add or search save first.
 */
#include "session/editors/user_editor.h"

#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include <strings.h>

#include "layouts/text_field.h"
#include "platform/input/bios_keys.h"
#include "platform/screen/window.h"
#include "platform/terminal/terminal_context.h"
#include "session/logon/logon.h"
#include "session/providers/caller_extras.h"
#include "session/providers/node_queues.h"
#include "session/users/users.h"
#include "store/records/record_merge.h"
#include "store/records/runstate.h"
#include "store/users/user_password.h"

namespace {

constexpr int PANEL_SLOT = 3;
constexpr int LINES = 18;
constexpr int PANEL_COLUMNS = 80;
constexpr int FIELD_COUNT = 43;
constexpr int FLAG_COUNT = 576;
constexpr int FLAG_ROWS = 9;
// Eight groups of eight flags with a blank between groups: 8 * 8 + 7 = 71.
constexpr int FLAG_COLUMNS = 71;
// MODIFIED means the record holds edits not yet saved; saving or loading clears it.
constexpr uint8_t MODIFIED = 0x1;
// CHANGED stays set until the panel is opened anew. It marks that the sysop has worked here, and
// keeps show_user_panel from replacing the record.
constexpr uint8_t CHANGED = 0x2;
constexpr int KEY_CTRL_G = 7;
constexpr int KEY_CTRL_ENTER = 10;
constexpr int KEY_CTRL_N = 14;
constexpr int KEY_CTRL_U = 21;
// The line below the fields where the panel asks for a user and says that
// a deleted user's votes are being removed.
constexpr int PROMPT_LINE = LINES + 2;
constexpr int PANEL_ROWS = PROMPT_LINE;
// "Enter name:" is 11 characters long, so the typed text begins right behind it.
constexpr int FIND_COLUMN = 11;
constexpr int FIND_WIDTH = 35;
// "New User", then "New User 2" and on while those names are taken.
constexpr int NEW_USER_NAMES = 9;

// The kind decides how field_text shows a field, how store_field parses it and which keys it
// takes. U_EDITOR is flipped like a toggle but is a field of its own, not a bit of the flags word.
enum UFKIND : uint8_t {
    U_TEXT,
    U_TOGGLE,
    U_EDITOR,
    U_U8,
    U_U16,
    U_U32,
    U_I32,
    U_MINUTES,
    U_DATE,
    U_BIRTHDAY,
    U_PHONE,
    U_PASSWORD
};

// Describes one field by its place in USERREC, so that the generic routines can reach it without
// knowing its name. size counts bytes in the record and width counts screen columns; the two need
// not agree, as with a one-byte number edited in three columns.
struct UFIELD {
    UFKIND kind;
    uint16_t offset;
    uint16_t size;   // bytes of the field
    uint16_t width;  // characters edited
    uint16_t bit;    // for toggles
};

#define UF(kind, m, width)                                                                                             \
    {                                                                                                                  \
        kind, offsetof(USERREC, m), sizeof(USERREC::m), width, 0                                                       \
    }
#define UT(bit)                                                                                                        \
    {                                                                                                                  \
        U_TOGGLE, offsetof(USERREC, flags), 2, 0, bit                                                                  \
    }

// The order is the Tab order, and the index is shared with DOWN, UP, LABELS and field_pos, so a
// field put in the middle shifts all of them. store_field and show_line also test for indexes 0, 2
// and 3 by number. Widths must stay below 80, the size of the text buffers in show_line and
// store_field.
const UFIELD FIELDS[FIELD_COUNT] = {
    UF(U_TEXT, alias, 35),
    UT(USERF_DELETED),
    UF(U_TEXT, real_name, 35),
    UF(U_TEXT, street, 40),
    UF(U_TEXT, city, 20),
    UF(U_TEXT, state, 2),
    UF(U_TEXT, zip, 10),
    UF(U_PHONE, phone, 13),
    UF(U_PASSWORD, password, 15),
    UF(U_U8, online_sl, 3),
    UF(U_U8, actual_sl, 3),
    UT(USERF_PAUSE),
    UF(U_U16, calls_today, 5),
    UF(U_MINUTES, time_today, 11),
    UT(USERF_FEMALE),
    UF(U_U32, money, 10),
    UF(U_U8, screen_lines, 3),
    UT(USERF_ONE_KEY),
    UF(U_U16, uploads, 5),
    UF(U_U32, kb_up, 10),
    UF(U_EDITOR, editor, 0),
    UF(U_U16, downloads, 5),
    UF(U_U32, kb_down, 10),
    UT(USERF_ALERT),
    UF(U_DATE, subscription_expiry, 10),
    UF(U_I32, kb_today, 11),
    UT(USERF_EXPERT),
    UF(U_U32, calls, 10),
    UF(U_U32, posts, 10),
    UT(USERF_HIDDEN),
    UF(U_BIRTHDAY, birthday, 10),
    UF(U_DATE, last_on, 10),
    UT(USERF_NO_KILL),
    UF(U_DATE, first_on, 10),
    UF(U_DATE, last_pw_change, 10),
    UT(USERF_GUEST),
    UF(U_I32, sig_offset, 11),
    UF(U_I32, ann_offset, 11),
    UF(U_I32, resume_offset, 11),
    UF(U_I32, rsig_offset, 11),
    UF(U_I32, time_bank, 11),
    UF(U_U32, net_credit, 10),
    UF(U_TEXT, comment, 71),
};

#undef UF
#undef UT

// The fields as the record's spans: a toggle is its bit of the flags word.
constexpr RECSPAN span_of(const UFIELD& f) { return {f.offset, f.size, f.kind == U_TOGGLE ? f.bit : 0u}; }

template <size_t... I>
constexpr std::array<RECSPAN, FIELD_COUNT> spans_of(std::index_sequence<I...>)
{
    // Expands to one span per field in the order of FIELDS, so the merge table follows when a
    // field is added there.
    return {span_of(FIELDS[I])...};
}

const std::array<RECSPAN, FIELD_COUNT> USER_SPAN_TABLE = spans_of(std::make_index_sequence<FIELD_COUNT>{});
const RECSPAN* const USER_SPANS = USER_SPAN_TABLE.data();

constexpr uint8_t DOWN[FIELD_COUNT] = {2,  2,  3,  4,  7,  7,  7,  9,  10, 12, 13, 14, 15, 16, 17,
                                       18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                       33, 34, 35, 36, 37, 37, 38, 39, 40, 41, 42, 42, 0};
// The counterpart for cursor up. It is not an exact inverse: 4, 5 and 6 share a line and each go
// up to 3, while 3 goes down to 4.
constexpr uint8_t UP[FIELD_COUNT] = {42, 42, 0,  2,  3,  3,  3,  4,  4,  7,  8,  8,  9,  10, 11,
                                     12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                     27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 39, 40};

// line counts from 1 as the window's rows do, column from 0.
struct POS {
    int line;
    int column;
};

// Gives the place where a field's value starts. The first fields stand at irregular places; from 9
// on the position is computed from a two- or three-column grid.
POS field_pos(int n)
{
    static constexpr POS FIXED[] = {{1, 15}, {1, 65}, {2, 15}, {3, 0}, {4, 0}, {4, 22}, {4, 25}, {5, 15}};
    static constexpr int TWO[] = {15, 44};
    static constexpr int THREE[] = {15, 44, 65};
    if (n < 8) return FIXED[n];
    if (n == 8) return {5, 44};
    if (n <= 10) return {6, TWO[n - 9]};
    if (n <= 35) {
        int k = n - 11 + 2;
        return {6 + k / 3, THREE[k % 3]};
    }
    if (n <= 41) return {15 + (n - 36) / 2, TWO[(n - 36) % 2]};
    return {18, 8};
}

// The state of the one panel. While live is set the record is in the session and own and base are
// not used; otherwise own takes the edits and base tells the merge what they were made from. dirty
// covers text typed on the screen but not yet in the record, while state covers changes in the
// record that are not yet saved.
struct PANEL {
    int window = -1;
    USERREC own{};
    USERREC base{};  // own as the file held it when it was read or written
    uint16_t index = 0;
    bool live = false;  // the record is the session's caller
    int field = 0;
    bool dirty = false;
    int view = 0;  // 0 fields, 1 access flags
    int flag_row = 1;
    int flag_column = 0;
    uint8_t state = 0;
    bool finding = false;  // Ctrl-G asks for a name or number
};

// There is a single panel, and window -1 means that it is closed.
PANEL panel;

// For the session's caller this is the session's own record, so an edit takes effect there before
// any save. Take the reference again after a load or detach, because it may then be the other
// record.
USERREC& record() { return panel.live ? run_state().session.user : panel.own; }

uint8_t* at(const UFIELD& f) { return reinterpret_cast<uint8_t*>(&record()) + f.offset; }

// Widens a field of 1, 2 or 4 bytes without sign extension; signed fields are cast back by the
// caller. memcpy puts no alignment demand on the field's offset.
uint32_t read_u32(const UFIELD& f)
{
    uint8_t* p = at(f);
    if (f.size == 1) return *p;
    if (f.size == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Stores the low bytes that fit the field's size; the bytes next to it stay untouched.
void write_u32(const UFIELD& f, uint32_t value)
{
    uint8_t* p = at(f);
    if (f.size == 1)
        *p = uint8_t(value);
    else if (f.size == 2) {
        uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
    } else
        std::memcpy(p, &value, 4);
}

bool is_toggle(const UFIELD& f) { return f.kind == U_TOGGLE || f.kind == U_EDITOR; }
// An editor value other than 0 counts as on, so a 2 shows the same as a 1.
bool toggle_on(const UFIELD& f) { return f.kind == U_EDITOR ? record().editor != 0 : (record().flags & f.bit) != 0; }

// Uses local time, as mktime does in store_field, so that a shown date goes back to the same day.
// tm_mon counts from 0 and tm_year from 1900.
void date_text(uint32_t t, char* out, size_t size)
{
    time_t when = time_t(t);
    struct tm local {};
    localtime_r(&when, &local);
    std::snprintf(out, size, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

// The value of field n as the panel shows it, width characters.
void field_text(int n, char* out, size_t size)
{
    const UFIELD& f = FIELDS[n];
    USERREC& u = record();
    switch (f.kind) {
    case U_TEXT: {
        char text[80];
        get_text_field(text, sizeof text, reinterpret_cast<const char*>(at(f)), f.size);
        std::snprintf(out, size, "%s", text);
        return;
    }
    // The stored password is not shown, just whether there is one.
    case U_PASSWORD: std::snprintf(out, size, "%s", user_has_password(&u) ? "(set)" : "(none)"); return;
    case U_PHONE: {
        char d[11];
        get_text_field(d, sizeof d, u.phone);
        // The ten digits 5551234567 show as (555)123-4567. The length tests keep the pointers
        // inside the string when fewer digits are stored.
        std::snprintf(out, size, "(%.3s)%.3s-%.4s", d, std::strlen(d) > 3 ? d + 3 : "",
                      std::strlen(d) > 6 ? d + 6 : "");
        return;
    }
    case U_BIRTHDAY: {
        char b[9];
        get_text_field(b, sizeof b, u.birthday);
        // The record holds eight digits in the order month, day, year: 07041985 shows as
        // 07-04-1985.
        std::snprintf(out, size, "%.2s-%.2s-%.4s", b, std::strlen(b) > 2 ? b + 2 : "", std::strlen(b) > 4 ? b + 4 : "");
        return;
    }
    case U_DATE: date_text(read_u32(f), out, size); return;
    // The record counts seconds: 3725 shows as 62. Storing an edited 62 writes 3720, so the odd
    // seconds are dropped.
    case U_MINUTES: std::snprintf(out, size, "%ld", long(read_u32(f) / 60)); return;
    case U_I32: std::snprintf(out, size, "%ld", long(int32_t(read_u32(f)))); return;
    case U_U8:
    case U_U16:
    case U_U32: std::snprintf(out, size, "%lu", static_cast<unsigned long>(read_u32(f))); return;
    case U_TOGGLE:
    case U_EDITOR: break;
    }
    bool on = toggle_on(f);
    const char* text = on ? "Yes" : "No ";
    // An editor field has bit 0 and so passes the tests on USERF bits; its words are chosen by
    // kind.
    if (f.bit == USERF_FEMALE) text = on ? "Female" : "Male  ";
    if (f.bit == USERF_ONE_KEY) text = on ? "One Key  " : "Full Line";
    if (f.kind == U_EDITOR) text = on ? "Full" : "Line";
    if (f.bit == USERF_ALERT || f.bit == USERF_EXPERT) text = on ? "On " : "Off";
    std::snprintf(out, size, "%s", text);
}

// Each label ends where its value starts, so its length sets its column: "Del'd :" has 7
// characters and starts at 65 - 7 = 58. Labels must be no longer than the room to their left.
const char* const LABELS[FIELD_COUNT] = {"Alias         :",
                                         "Del'd :",
                                         "Real Name     :",
                                         ":",
                                         "",
                                         ", ",
                                         " ",
                                         "Phone         :",
                                         "Password      :",
                                         "Online SL     :",
                                         "Actual SL     :",
                                         "Pause :",
                                         "Calls Today   :",
                                         "Time Used     :",
                                         "Sex   :",
                                         "Money         :",
                                         "Lines/Screen  :",
                                         "Input :",
                                         "Number Uploads:",
                                         "KBytes        :",
                                         "Editor:",
                                         "Number Downlds:",
                                         "KBytes        :",
                                         "Alert :",
                                         "Sub. Exp. date:",
                                         "Kbytes today  :",
                                         "Xpert :",
                                         "Number Calls  :",
                                         "Number Posts  :",
                                         "Hidden:",
                                         "Birthday      :",
                                         "Last On       :",
                                         "NoKill:",
                                         "First On      :",
                                         "Last Pwd Chge :",
                                         "Guest :",
                                         "Signature Ptr :",
                                         "Announ. Ptr   :",
                                         "Resume Ptr    :",
                                         "Real Sig. Ptr :",
                                         "Time bank     :",
                                         "Net Credit    :",
                                         "Comment:"};

// This is a panel line, not a field index: show_line compares it with line.
constexpr uint8_t USER_NUMBER_FIELD = 2;  // "User #" stands on the real name's line

// The panel's lines are its window's rows from 1; columns count from 0.
void go(int column, int line) { win_goto_xy(panel.window, column + 1, line); }

// Repaints a whole row, because fields share rows and the clear takes the neighbours away too.
// Values come from the record, so text typed but not yet stored disappears. The window's cursor is
// left behind the last text; place_cursor puts it back.
void show_line(int line)
{
    int id = panel.window;
    go(0, line);
    win_clear_eol(id);
    for (int n = 0; n < FIELD_COUNT; ++n) {
        POS p = field_pos(n);
        if (p.line != line) continue;
        const char* label = LABELS[n];
        int label_column = p.column - int(std::strlen(label));
        if (n == 3) label_column = 0;
        if (label_column < 0) label_column = 0;
        if (n != 3 && label[0]) {
            go(label_column, line);
            win_puts(id, label);
        }
        char text[80];
        field_text(n, text, sizeof text);
        go(p.column, line);
        win_puts(id, text);
    }
    if (line == USER_NUMBER_FIELD) {
        go(58, line);
        // User numbers are stored from 0 and shown from 1; find_record matches the shown form.
        win_printf(id, "User #:%-5u", unsigned(record().user_number) + 1);
    }
}

// Draws the grid over the same lines the fields use, so all of them are cleared first.
void show_flags()
{
    int id = panel.window;
    for (int line = 1; line <= LINES; ++line) {
        go(0, line);
        win_clear_eol(id);
    }
    go(0, 1);
    win_puts(id, "General Access flags:");
    const USERREC& u = record();
    for (int r = 0; r < FLAG_ROWS; ++r) {
        char row[FLAG_COLUMNS + 2] = {};
        for (int c = 0; c < FLAG_COLUMNS; ++c) {
            // Columns 8, 17, 26 and so on are the blanks between groups and stand for no flag.
            if (c % 9 == 8) {
                row[c] = ' ';
                continue;
            }
            // Row 1, column 10 gives 64 + 8 + 1 = 73, which is byte 9, bit 1. flags_key computes
            // the same number from the cursor, so both formulas must change together.
            int flag = r * 64 + (c / 9) * 8 + (c % 9);
            row[c] = (u.access_flags[flag / 8] >> (flag % 8)) & 1 ? 'X' : '-';
        }
        go(0, r + 2);
        win_puts(id, row);
    }
}

void place_cursor()
{
    WINDOW* w = win_find(panel.window);
    if (!w) return;
    if (panel.view == 1) {
        w->cur_x = int16_t(panel.flag_column);
        w->cur_y = int16_t(panel.flag_row);
    } else {
        POS p = field_pos(panel.field);
        w->cur_x = int16_t(p.column);
        w->cur_y = int16_t(p.line - 1);
    }
    win_sync_cursor(w);
}

// Does nothing on a closed panel, so callers need not test for one.
void redraw()
{
    if (panel.window < 0) return;
    if (panel.view == 1) {
        show_flags();
    } else {
        for (int line = 1; line <= LINES; ++line) show_line(line);
    }
    place_cursor();
}

// Loads record index: the session's own when it is the caller's. The
// record shown is then as the file (or the session) has it: what the panel
// held unsaved went with the record it replaced.
int load(uint16_t index)
{
    const SESSION& s = run_state().session;
    // The caller's record is shared rather than read from the file; a second copy would miss what
    // the session changes in it.
    if (s.record_index != NO_USER_INDEX && index == s.record_index) {
        panel.index = index;
        panel.live = true;
        panel.state &= uint8_t(~MODIFIED);
        return 0;
    }
    RECFILE uf;
    if (open_user_file(&uf, "rb") != REC_OK) return 1;
    long count = recfile_count(&uf);
    if (count <= 0) {
        close_user_file(&uf);
        return 1;
    }
    // NO_USER_INDEX picks the last record, and an index past the end picks the first.
    long i = index == NO_USER_INDEX || index >= count ? (index == NO_USER_INDEX ? count - 1 : 0) : index;
    int r = recfile_read(&uf, i, &panel.own);
    close_user_file(&uf);
    if (r != REC_OK) return 1;
    // Keeps the record as it was read; save_editor_record compares against it to find what the
    // sysop changed.
    panel.base = panel.own;
    panel.index = uint16_t(i);
    panel.live = false;
    panel.state &= uint8_t(~MODIFIED);
    return 0;
}

// Gives 0 when the file cannot be opened, which step_record takes as nothing to step through.
long user_count()
{
    RECFILE uf;
    if (open_user_file(&uf, "rb") != REC_OK) return 0;
    long count = recfile_count(&uf);
    close_user_file(&uf);
    return count;
}

// The record index that holds user number, -1 when none.
long find_by_number(RECFILE* uf, uint16_t number)
{
    // A record's index is its place in the file and can change, while the user number goes with
    // the user; hence the scan. Records that cannot be read are passed over.
    long count = recfile_count(uf);
    USERREC u;
    for (long i = 0; i < count; ++i)
        if (recfile_read(uf, i, &u) == REC_OK && u.user_number == number) return i;
    return -1;
}

// Takes the text of field n from the screen, converts it by kind and puts it into the record. The
// screen is the sole holder of what was typed, so this must run before the line is repainted or
// the panel moves on.
void store_field(int n)
{
    const UFIELD& f = FIELDS[n];
    WINDOW* w = win_find(panel.window);
    if (!w) return;
    POS p = field_pos(n);
    char text[80] = {};
    // win_read_row works on the cursor's row, so the cursor is moved to the field's line for the
    // read and then put back.
    int16_t x = w->cur_x, y = w->cur_y;
    w->cur_y = int16_t(p.line - 1);
    win_read_row(w, p.column, f.width, text);
    w->cur_x = x;
    w->cur_y = y;
    text[f.width] = '\0';
    // The row is read at full width, so the blanks behind the text are cut off.
    for (size_t len = std::strlen(text); len > 0 && text[len - 1] == ' '; --len) text[len - 1] = '\0';
    USERREC& u = record();
    switch (f.kind) {
    case U_TEXT: {
        char* field = reinterpret_cast<char*>(at(f));
        // Alias and real name are keys of the user index, so they are checked and indexed apart
        // from the other texts.
        if (n == 0 || n == 2) {
            // A name another user has stays refused.
            char name[USER_NAME_SIZE];
            get_text_field(name, sizeof name, text, sizeof name);
            char old[USER_NAME_SIZE];
            get_text_field(old, sizeof old, field, f.size);
            if (!same_user_name(name, old)) {
                USERREC other;
                // An empty name or one already in use leaves the record as it was, and show_line
                // below brings the old name back on the screen.
                if (!name[0] || find_user_by_name(name, &other, USERKEY_BOTH) >= 0) break;
                set_text_field(field, f.size, name);
                update_user_index(panel.index, name, n == 0 ? USERKEY_ALIAS : USERKEY_REAL_NAME);
            }
            break;
        }
        set_text_field(field, f.size, text);
        break;
    }
    case U_PASSWORD:
        // Hashed at once; the clear text is never kept.
        if (text[0]) set_user_password(&u, text);
        std::memset(text, 0, sizeof text);
        break;
    // Keeps the first ten digits and fills up with zeros: "555-1234" becomes 5551234000, shown as
    // (555)123-4000.
    case U_PHONE: {
        char digits[11] = {};
        size_t d = 0;
        for (const char* c = text; *c && d < 10; ++c)
            if (std::isdigit(static_cast<unsigned char>(*c))) digits[d++] = *c;
        while (d < 10) digits[d++] = '0';
        set_text_field(u.phone, digits);
        break;
    }
    case U_BIRTHDAY:
    case U_DATE: {
        // Takes up to three runs of digits, whatever stands between them, as month, day and year.
        // 7/4/85 gives 7, 4 and 85, and the year becomes 1985.
        int v[3] = {0, 0, 0};
        int k = 0;
        for (const char* c = text; *c && k < 3;) {
            if (!std::isdigit(static_cast<unsigned char>(*c))) {
                ++c;
                continue;
            }
            // strtol moves c behind the number it read, which is what carries the loop forward.
            v[k++] = int(std::strtol(c, const_cast<char**>(&c), 10));
        }
        if (v[2] < 1900) v[2] += 1900;
        if (f.kind == U_BIRTHDAY) {
            char b[16];
            // The remainders hold the result to the eight digits that field_text splits again.
            std::snprintf(b, sizeof b, "%02d%02d%04d", v[0] % 100, v[1] % 100, v[2] % 10000);
            set_text_field(u.birthday, b);
        } else {
            struct tm t {};
            t.tm_mon = v[0] - 1;
            t.tm_mday = v[1];
            t.tm_year = v[2] - 1900;
            // Lets the library work out whether daylight saving time applied on that day. The
            // result is local midnight, so an edited date loses its time of day.
            t.tm_isdst = -1;
            time_t when = mktime(&t);
            // A date that mktime cannot convert leaves the field unchanged.
            if (when != time_t(-1)) write_u32(f, uint32_t(when));
        }
        break;
    }
    case U_MINUTES: write_u32(f, uint32_t(std::strtol(text, nullptr, 10) * 60)); break;
    case U_I32: write_u32(f, uint32_t(int32_t(std::strtol(text, nullptr, 10)))); break;
    case U_U8:
    case U_U16:
    case U_U32: write_u32(f, uint32_t(std::strtoul(text, nullptr, 10))); break;
    case U_TOGGLE:
    case U_EDITOR: break;
    }
    panel.dirty = false;
    panel.state |= MODIFIED | CHANGED;
    show_line(p.line);
    // With a node number other than 0 an edit is saved at once, except a name, which stays
    // MODIFIED until the next save. On node 0 all edits wait for such a save.
    if (run_state().node_number != 0 && n != 0 && n != 2) save_editor_record();
    // An edit to the caller's own record can change what the session allows, so the limits are
    // read again even when nothing was saved above.
    if (panel.live) read_limits();
}

// Flips the value in the record directly; no typed text is involved, so dirty plays no part. An
// editor value of 2 goes to 0 and then to 1.
void toggle_field(int n)
{
    const UFIELD& f = FIELDS[n];
    USERREC& u = record();
    if (f.kind == U_EDITOR)
        u.editor = u.editor ? 0 : 1;
    else
        u.flags ^= f.bit;
    panel.state |= MODIFIED | CHANGED;
    show_line(field_pos(n).line);
    if (run_state().node_number != 0) save_editor_record();
}

// Closes without saving, so whoever wants the edits kept calls save_editor_record first. window is
// reset before win_close, so an event that arrives from then on finds the panel closed.
void close_panel()
{
    int id = panel.window;
    if (id < 0) return;
    panel.window = -1;
    console_windows[PANEL_SLOT] = -1;
    win_close(id);
    win_select(term_window_id());
}

// Handles a key in the flags view and returns keys it does not use. The column never rests on a
// blank between groups, because left and right step over it; flag() relies on that.
int flags_key(int key)
{
    USERREC& u = record();
    auto flag = [] { return (panel.flag_row - 1) * 64 + (panel.flag_column / 9) * 8 + (panel.flag_column % 9); };
    switch (key) {
    case BIOS_KEY_ENTER:
    case ' ': {
        int f = flag();
        u.access_flags[f / 8] ^= uint8_t(1 << (f % 8));
        panel.state |= MODIFIED | CHANGED;
        break;
    }
    case 'c':
    case 'C':
        std::memset(u.access_flags, 0, sizeof u.access_flags);
        panel.state |= MODIFIED | CHANGED;
        break;
    case 's':
    case 'S':
        std::memset(u.access_flags, 0xFF, sizeof u.access_flags);
        panel.state |= MODIFIED | CHANGED;
        break;
    case BIOS_KEY_UP: panel.flag_row = panel.flag_row == 1 ? FLAG_ROWS : panel.flag_row - 1; break;
    case BIOS_KEY_DOWN: panel.flag_row = panel.flag_row == FLAG_ROWS ? 1 : panel.flag_row + 1; break;
    case BIOS_KEY_LEFT:
        // From column 9 this passes 8 and stops at 7; from 0 it wraps to 70, the last flag of the
        // row.
        do panel.flag_column = panel.flag_column == 0 ? FLAG_COLUMNS - 1 : panel.flag_column - 1;
        while (panel.flag_column % 9 == 8);
        break;
    case BIOS_KEY_RIGHT:
        do panel.flag_column = panel.flag_column + 1 == FLAG_COLUMNS ? 0 : panel.flag_column + 1;
        while (panel.flag_column % 9 == 8);
        break;
    default: return key;
    }
    show_flags();
    go(40, 1);
    win_printf(panel.window, "Flag #%-3u", unsigned(flag() + 1));
    place_cursor();
    // A mere cursor move leaves MODIFIED clear and causes no save.
    if (panel.state & MODIFIED && run_state().node_number != 0) save_editor_record();
    if (panel.live) read_limits();
    return EVT_NONE;
}

// Handles a key in the fields view. Toggles take Enter and space first, then a moving key stores
// typed text, and what remains goes to the line editor. Keys nobody used are returned.
int fields_key(int key)
{
    const UFIELD& f = FIELDS[panel.field];
    bool moves = key == BIOS_KEY_TAB || key == BIOS_KEY_SHIFT_TAB || key == BIOS_KEY_UP || key == BIOS_KEY_DOWN ||
                 key == BIOS_KEY_LEFT || key == BIOS_KEY_RIGHT || key == BIOS_KEY_ENTER;
    if (is_toggle(f) && (key == BIOS_KEY_ENTER || key == ' ')) {
        toggle_field(panel.field);
        place_cursor();
        return EVT_NONE;
    }
    // Must come before panel.field changes, as the typed text belongs to the field being left.
    if (moves && panel.dirty) store_field(panel.field);
    int n = panel.field;
    switch (key) {
    case BIOS_KEY_ENTER: place_cursor(); return EVT_NONE;
    case BIOS_KEY_TAB:
    case BIOS_KEY_RIGHT:
        // In a text field left and right move within the text, so they go on to win_edit_key; on a
        // toggle they change fields.
        if (key == BIOS_KEY_RIGHT && !is_toggle(f)) break;
        panel.field = (n + 1) % FIELD_COUNT;
        place_cursor();
        return EVT_NONE;
    case BIOS_KEY_SHIFT_TAB:
    case BIOS_KEY_LEFT:
        if (key == BIOS_KEY_LEFT && !is_toggle(f)) break;
        // Adding FIELD_COUNT first keeps the sum from going negative: field 0 goes to 42.
        panel.field = (n + FIELD_COUNT - 1) % FIELD_COUNT;
        place_cursor();
        return EVT_NONE;
    case BIOS_KEY_DOWN:
        panel.field = DOWN[n];
        place_cursor();
        return EVT_NONE;
    case BIOS_KEY_UP:
        panel.field = UP[n];
        place_cursor();
        return EVT_NONE;
    default: break;
    }
    if (is_toggle(f)) return key;
    if (f.kind == U_PASSWORD && !panel.dirty && key >= ' ' && key < 256) {
        // A new password replaces the shown "(set)" from its first key.
        WINDOW* w = win_find(panel.window);
        POS p = field_pos(panel.field);
        go(p.column, p.line);
        win_printf(panel.window, "%-15s", "");
        // Writing the blanks moved the cursor, so it returns to the field's start before the key
        // is inserted.
        if (w) place_cursor();
    }
    // 1 is for unsigned numbers, 0 for free text and passwords, and 2 for the kinds whose text may
    // hold other signs, such as dates, phone numbers and signed values.
    int kind = (f.kind == U_U8 || f.kind == U_U16 || f.kind == U_U32) ? 1
               : (f.kind == U_TEXT || f.kind == U_PASSWORD)           ? 0
                                                                      : 2;
    POS p = field_pos(panel.field);
    int r = win_edit_key(win_find(panel.window), key, p.column, f.width, kind);
    if (r == EVT_NONE || r == EVT_CHANGED) {
        panel.dirty = true;
        return EVT_NONE;
    }
    // A cursor key the line editor did not use ends here instead of going back to the caller.
    if (key == BIOS_KEY_LEFT || key == BIOS_KEY_RIGHT) return EVT_NONE;
    return r;
}

void step_record(int delta)
{
    save_editor_record();
    long count = user_count();
    if (count <= 0) return;
    // Wraps at both ends: with 50 records, index 0 and delta -1 give 49. Adding count avoids a
    // negative remainder.
    long i = (long(panel.index) + delta + count) % count;
    if (load(uint16_t(i)) == 0) {
        panel.view = 0;
        // Marks the choice as the sysop's own, so show_user_panel does not switch back to the
        // caller.
        panel.state |= CHANGED;
        redraw();
    }
}

void open_panel()
{
    // A panel already open is brought to the front with its record and edits as they are.
    if (panel.window >= 0 && win_find(panel.window)) {
        win_raise(panel.window);
        win_select(panel.window);
        return;
    }
    // A panel of its own, the whole width: the record's lines are 80
    // columns wide.
    int top = screen_rows() > PANEL_ROWS + 2 ? 1 : 0;
    int id = win_open(0, top, screen_columns(), top + PANEL_ROWS, PANEL_ROWS, 0, PANEL_COLUMNS);
    if (id < 0) return;
    console_windows[PANEL_SLOT] = int16_t(id);
    // Clears what an earlier opening left behind. It also sets window to -1, so the new id must be
    // assigned after it.
    panel = PANEL{};
    panel.window = id;
    const SESSION& s = run_state().session;
    // Starts on the caller's record, or on the first one when nobody has a record in the session.
    if (load(s.record_index != NO_USER_INDEX ? s.record_index : 0) != 0) {
        close_panel();
        return;
    }
    // The handler is attached after a record has been loaded, so it does not see a panel without
    // one.
    win_set_handler(user_editor_handler, id);
    win_raise(id);
    win_select(id);
    redraw();
}

void clear_prompt_line()
{
    go(0, PROMPT_LINE);
    win_clear_eol(panel.window);
}

// A deleted user's votes leave every question at once; the record itself
// stays until the user file is packed.
void remove_votes_of_deleted()
{
    // Runs after a successful save and does nothing unless the saved record carries the deleted
    // flag.
    const USERREC& u = record();
    if (!(u.flags & USERF_DELETED) || panel.window < 0) return;
    go(0, PROMPT_LINE);
    win_puts(panel.window, "Deleting user...Please Wait...");
    // One byte more than the field, for an alias that fills it without a terminator.
    char alias[sizeof u.alias + 1];
    get_text_field(alias, sizeof alias, u.alias, sizeof u.alias);
    if (alias[0]) caller_extras().remove_user_votes(alias);
    clear_prompt_line();
    place_cursor();
}

// Ctrl-N: a new record appended under the first free name of the "New
// User" row, shown for the sysop to fill in.
void add_new_record()
{
    save_editor_record();
    USERREC u{};
    long index = ADD_USER_NAME_TAKEN;
    for (int n = 1; n <= NEW_USER_NAMES && index == ADD_USER_NAME_TAKEN; ++n) {
        // add_user_record can write to the record it is given, so each try starts from an empty
        // one.
        u = USERREC{};
        char name[16];
        std::snprintf(name, sizeof name, n == 1 ? "New User" : "New User %d", n);
        set_text_field(u.alias, name);
        index = add_user_record(&u);
    }
    // When the record was not added or cannot be loaded, the panel stays on the record it had.
    if (index < 0 || load(uint16_t(index)) != 0) return;
    panel.view = 0;
    panel.field = 0;
    // Though already in the file, the record counts as unsaved, so EVT_CLOSE does not close the
    // panel until a save has gone through.
    panel.state |= MODIFIED | CHANGED;
    redraw();
}

// The first record whose alias or real name is the text (case ignored), or
// whose shown number (user number + 1) it is; -1 when none.
long find_record(const char* text)
{
    char* end = nullptr;
    unsigned long shown = std::strtoul(text, &end, 10);
    // The whole text must be a number: 12 finds user number 11, while 12a can match just a name.
    bool number = end != text && *end == '\0';
    RECFILE uf;
    if (open_user_file(&uf, "rb") != REC_OK) return -1;
    long count = recfile_count(&uf);
    long found = -1;
    USERREC u;
    for (long i = 0; i < count && found < 0; ++i) {
        if (recfile_read(&uf, i, &u) != REC_OK) continue;
        char alias[sizeof u.alias + 1], real[sizeof u.real_name + 1];
        get_text_field(alias, sizeof alias, u.alias, sizeof u.alias);
        get_text_field(real, sizeof real, u.real_name, sizeof u.real_name);
        // An empty real name is skipped so that it cannot match. The first record in file order
        // wins, whether it matched by name or by number.
        if (strcasecmp(alias, text) == 0 || (real[0] && strcasecmp(real, text) == 0) ||
            (number && shown == static_cast<unsigned long>(u.user_number) + 1))
            found = i;
    }
    close_user_file(&uf);
    return found;
}

void start_finding()
{
    // A hit replaces the record, so its edits are saved before the search begins.
    save_editor_record();
    panel.finding = true;
    clear_prompt_line();
    go(0, PROMPT_LINE);
    win_puts(panel.window, "Enter name:");
}

int finding_key(int key)
{
    // Window events are not keys and must not reach the line editor.
    if (key == EVT_INIT || key == EVT_SELECT || key == EVT_CHANGED || key == EVT_CLICK || key == EVT_NONE)
        return EVT_NONE;
    WINDOW* w = win_find(panel.window);
    if (key == BIOS_KEY_ENTER && w) {
        char text[FIND_WIDTH + 1];
        // The cursor is still on the prompt line, so the row can be read without moving it. The
        // text must be taken before clear_prompt_line wipes it.
        win_read_row(w, FIND_COLUMN, FIND_WIDTH, text);
        text[FIND_WIDTH] = '\0';
        long found = text[0] ? find_record(text) : -1;
        panel.finding = false;
        clear_prompt_line();
        if (found >= 0 && load(uint16_t(found)) == 0) {
            panel.view = 0;
            panel.state |= CHANGED;
        }
        redraw();
        return EVT_NONE;
    }
    // Escape ends just the search; the panel stays open on its record.
    if (key == BIOS_KEY_ESC) {
        panel.finding = false;
        clear_prompt_line();
        place_cursor();
        return EVT_NONE;
    }
    win_edit_key(w, key, FIND_COLUMN, FIND_WIDTH, 0);
    return EVT_NONE;
}

// Ctrl-F1: the validation section of newuser.ctl applied to the record.
void validate_record()
{
    apply_newuser_ctl(2, &record());
    // The new values are in the record but not saved here; the next save writes them.
    panel.state |= MODIFIED | CHANGED;
    if (panel.live) read_limits();
    redraw();
}

}  // namespace

// Saves the edits, if there are any. Returns 0 when they were saved or there were none, and -1
// when the file could not be opened or written or the user is no longer in it.
int save_editor_record()
{
    if (!(panel.state & MODIFIED)) return 0;
    if (panel.live) {
        panel.state &= uint8_t(~MODIFIED);
        save_user(1);
        read_limits();
        remove_votes_of_deleted();
        return 0;
    }
    RECFILE uf;
    if (open_user_file(&uf, "r+b") != REC_OK) return -1;
    // The record is read again while the file is held: only the fields the
    // sysop changed here go over what another node wrote since.
    USERREC there;
    long index = panel.index;
    // Records may have moved since the load, so the place counts only if the user number still
    // fits; otherwise the file is searched for it.
    if (recfile_read(&uf, index, &there) != REC_OK || there.user_number != panel.own.user_number) {
        index = find_by_number(&uf, panel.own.user_number);
        if (index >= 0 && recfile_read(&uf, index, &there) != REC_OK) index = -1;
    }
    if (index < 0) {
        // The user is gone: the changes have nowhere to go any more, and
        // the panel no longer holds them as unsaved (it closes when asked).
        close_user_file(&uf);
        panel.state &= uint8_t(~MODIFIED);
        return -1;
    }
    merge_record_changes(&there, &panel.base, &panel.own, sizeof there, USER_SPANS, FIELD_COUNT);
    int r = recfile_write(&uf, index, &there);
    close_user_file(&uf);
    // MODIFIED stays set after a failed write, so a later save tries again.
    if (r != REC_OK) return -1;
    // The panel takes over the merged record, including what others wrote, and base moves along so
    // the next merge starts from here.
    panel.own = there;
    panel.base = there;
    panel.index = uint16_t(index);
    panel.state &= uint8_t(~MODIFIED);
    remove_votes_of_deleted();
    // Tells the other nodes which record index was written, so that they can take notice of it.
    if (run_state().node_number != 0) {
        uint16_t data = panel.index;
        node_queues().send_message(NODE_ALL_OTHERS, NODEMSG_USER_SAVED, &data, sizeof data);
    }
    return 0;
}

// Routes the panel's events: EVT_INIT opens it, a running search takes all but EVT_CLOSE, and keys
// not named here go to the current view. It returns EVT_NONE for an event it used and the event
// itself otherwise.
int user_editor_handler(int event)
{
    if (event == EVT_INIT) {
        open_panel();
        return EVT_NONE;
    }
    if (panel.window < 0) return event;
    if (panel.finding && event != EVT_CLOSE) return finding_key(event);
    if (event == bios_key_ctrl_f(1)) {
        validate_record();
        return EVT_NONE;
    }
    switch (event) {
    case KEY_CTRL_N: add_new_record(); return EVT_NONE;
    case KEY_CTRL_G: start_finding(); return EVT_NONE;
    case EVT_CLOSE:
        // MODIFIED is set together with CHANGED, so unsaved edits keep the panel open; Escape
        // saves and then closes.
        if ((panel.state & (MODIFIED | CHANGED)) != (MODIFIED | CHANGED)) close_panel();
        return EVT_NONE;
    case EVT_SELECT:
    case KEY_CTRL_U:
        // The session may have changed the shared record since it was drawn; a copy does not
        // change behind the panel.
        if (panel.live) redraw();
        return EVT_NONE;
    case EVT_NONE:
    case EVT_CHANGED:
    case EVT_CLICK: return EVT_NONE;
    case KEY_CTRL_ENTER: save_editor_record(); return EVT_NONE;
    case BIOS_KEY_ESC:
        // Typed text goes into the record first, as the save works from the record and not from
        // the screen.
        if (panel.dirty) store_field(panel.field);
        save_editor_record();
        close_panel();
        return EVT_NONE;
    case BIOS_KEY_PGUP:
    case BIOS_KEY_PGDN:
        panel.view = panel.view ? 0 : 1;
        redraw();
        return EVT_NONE;
    case BIOS_KEY_CTRL_RIGHT: step_record(1); return EVT_NONE;
    case BIOS_KEY_CTRL_LEFT: step_record(-1); return EVT_NONE;
    default: break;
    }
    int r = panel.view == 1 ? flags_key(event) : fields_key(event);
    return r;
}

// Makes an open panel follow the session to its caller's record, until the sysop has edited
// something or chosen another record.
void show_user_panel()
{
    if (panel.window < 0 || (panel.state & CHANGED)) return;
    const SESSION& s = run_state().session;
    if (s.record_index == NO_USER_INDEX) return;
    if (load(s.record_index) == 0) redraw();
}

// Turns a shared record into a copy, so the panel can outlast the session's hold on it. Call it
// while the session still has that caller's record. base starts equal to own, so a later merge
// sees the edits made from here on.
void detach_user_panel()
{
    if (panel.window < 0 || !panel.live) return;
    panel.own = run_state().session.user;
    panel.base = panel.own;
    panel.live = false;
}

// Lends out the record on show, unsaved edits included, when it is the one at index, and gives
// nullptr otherwise. The pointer is into the panel or the session, so a load changes what it
// shows.
const USERREC* editor_record(long index)
{
    if (panel.window < 0 || index != panel.index) return nullptr;
    return &record();
}

// For use after records have changed places in the file: it finds the shown user's new index by
// number and keeps the edits. A live record is left alone.
void refind_editor_record()
{
    if (panel.window < 0 || panel.live) return;
    RECFILE uf;
    if (open_user_file(&uf, "rb") != REC_OK) return;
    long index = find_by_number(&uf, panel.own.user_number);
    close_user_file(&uf);
    if (index < 0) {
        // The user is no longer in the file, so the panel goes to the first record.
        load(0);
    } else {
        panel.index = uint16_t(index);
    }
    panel.view = 0;
    redraw();
}
