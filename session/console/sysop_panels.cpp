/*
 * Runs the sysop's small console windows as key handlers. An opener puts its window's id into
 * console_windows and attaches a handler, which then receives both keys and window events and
 * answers EVT_NONE for what it has used up. The chat choice, the SACS text and the loaded file
 * live in file-level variables between keys, so they have to be set before the handler acts on
 * them. arrange_console_panels drives the larger panels through the same event functions the
 * sysop's keys use, opening or closing them to suit the state of the call.
 */
#include "session/console/sysop_panels.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layouts/config.h"
#include "layouts/session.h"
#include "layouts/sysstat.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/input/bios_keys.h"
#include "platform/screen/window.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "platform/textconv/textconv.h"
#include "session/console/line_window.h"
#include "session/console/sysop_keys.h"
#include "session/editors/user_editor.h"
#include "session/localscreens/local_screens.h"
#include "session/nodes/node_messages.h"
#include "session/paths/session_util.h"
#include "session/providers/caller_extras.h"
#include "session/providers/node_queues.h"
#include "session/startup/console_panels.h"
#include "session/stats/status_line.h"
#include "session/stats/wfc_screen.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

// ---- chat availability --------------------------------------------------------

constexpr int CHAT_AVAIL_COLUMNS = 16;
constexpr int CHAT_AVAIL_ROWS = 3;
constexpr int CHAT_AVAIL_FRAME = 112;
constexpr int CHOICE_SHOWN = 19;
constexpr int CHOICE_OTHER = 3;
// chat_choice is both a row index here and the value stored in the run state, so the order of
// these texts must match CHAT_BY_HOURS, CHAT_FORCED_OFF and CHAT_FORCED_ON. The first text is
// exactly 16 characters, the full width of the window. The capitals U, O and N are the letters
// chat_avail_key accepts.
constexpr const char* CHAT_CHOICES[CHAT_AVAIL_ROWS] = {"Use paging hours", "forced Off", "forced oN"};

int chat_choice = 0;

void draw_chat_choices()
{
    int id = console_windows[SLOT_CHAT_AVAIL];
    for (int i = 0; i < CHAT_AVAIL_ROWS; ++i) {
        win_goto_xy(id, 1, i + 1);
        win_set_attr(id, i == chat_choice ? CHOICE_SHOWN : CHOICE_OTHER);
        // A row written to its last column would wrap, and on the last row
        // scroll the window: the rest of a shorter row is cleared instead.
        win_puts(id, CHAT_CHOICES[i]);
        if (std::strlen(CHAT_CHOICES[i]) < size_t(CHAT_AVAIL_COLUMNS)) win_clear_eol(id);
    }
    win_goto_xy(id, 1, chat_choice + 1);
}

// Puts the choice into the bits under CHAT_AVAIL_MASK and leaves the other bits of the byte as
// they were. Availability is asked only after the store, so the answer can reflect the new choice;
// when the sysop is not available, a pending page is dropped along with its window.
void store_chat_choice()
{
    RUNSTATE& rs = run_state();
    rs.sysstat.chat_avail = uint8_t((rs.sysstat.chat_avail & ~CHAT_AVAIL_MASK) | chat_choice);
    close_slot_window(SLOT_CHAT_AVAIL);
    if (!caller_extras().is_sysop_available()) {
        rs.session.mode &= uint16_t(~MODE_PAGED_SYSOP);
        caller_extras().close_page_window();
    }
    if (rs.runopts.activity == ACT_WAITING)
        draw_wfc_screen(0);
    else
        draw_status_line();
}

// Every path returns EVT_NONE, so no key typed in this window gets through to anything else. Arrow
// keys only move the highlight; Enter or one of the letters stores the choice, and Esc leaves the
// stored value alone.
int chat_avail_key(int key)
{
    if (key == EVT_INIT || key == EVT_SELECT || key == EVT_CHANGED || key == EVT_CLICK || key == EVT_NONE)
        return EVT_NONE;
    if (key == EVT_CLOSE || key == BIOS_KEY_ESC) {
        close_slot_window(SLOT_CHAT_AVAIL);
        return EVT_NONE;
    }
    // Extended keys are kept away from toupper, whose argument has to fit an unsigned char; the 0
    // they get matches none of the letters below.
    int letter = key < BIOS_KEY_EXTENDED ? std::toupper(key) : 0;
    if (key == BIOS_KEY_UP || key == BIOS_KEY_DOWN) {
        // Up adds 2 instead of subtracting 1, so the remainder never goes negative: from row 0, (0
        // + 2) % 3 is row 2, and Down from row 2 gives (2 + 1) % 3, row 0.
        chat_choice = (chat_choice + (key == BIOS_KEY_UP ? CHAT_AVAIL_ROWS - 1 : 1)) % CHAT_AVAIL_ROWS;
        draw_chat_choices();
        return EVT_NONE;
    }
    if (letter == 'U' || letter == 'O' || letter == 'N') {
        chat_choice = letter == 'U' ? CHAT_BY_HOURS : letter == 'O' ? CHAT_FORCED_OFF : CHAT_FORCED_ON;
        store_chat_choice();
        return EVT_NONE;
    }
    if (key == BIOS_KEY_ENTER) store_chat_choice();
    return EVT_NONE;
}

// ---- the logon SACS -------------------------------------------------------------

constexpr int SACS_FIELD_COLUMN = 5;
constexpr int SACS_FIELD_WIDTH = 74;
constexpr int SACS_FRAME = 30;
static_assert(SACS_FIELD_WIDTH <= LINE_WINDOW_FIELD_MAX);

// The SACS as the window showed it: a stored SACS longer than the field is
// only replaced when the sysop changed what he saw, so Enter on an untouched
// window never cuts it.
char sacs_shown[SACS_FIELD_WIDTH + 1];

int store_logon_sacs(const char* text)
{
    if (std::strcmp(text, sacs_shown) != 0) set_text_field(run_state().session.logon_sacs, text);
    return EVT_NONE;
}

constexpr LINEWINDOW SACS_WINDOW = {SLOT_LOGON_SACS, SACS_FIELD_COLUMN, SACS_FIELD_WIDTH, store_logon_sacs};
int logon_sacs_key(int key) { return line_window_key(SACS_WINDOW, key); }

// ---- the file viewer ---------------------------------------------------------------

constexpr int VIEWER_PIECE = 79;
constexpr int NAME_FIELD_COLUMN = 9;
constexpr int NAME_FIELD_WIDTH = 70;
// A file of more lines is shown as far as this: the viewer holds every line
// in memory, and a log can grow without end.
constexpr size_t VIEWER_LINE_LIMIT = 100000;

// Between keys, asking decides which handler file_viewer calls: viewer_asking_key while a name is
// typed, viewer_key once lines are loaded. Assigning a fresh VIEWER{} therefore goes back to the
// name prompt and releases the lines. While a file is shown, lines is not empty and move_current
// keeps current between top and the last visible row.
struct VIEWER {
    bool asking = true;
    std::vector<std::string> lines;
    size_t top = 0;      // first line shown
    size_t current = 0;  // the line Enter flashes
};
VIEWER viewer;

int viewer_id() { return console_windows[SLOT_FILE_VIEWER]; }

// Never less than 1, even without a window, so that a page key still moves by a line and the
// scrolling arithmetic in move_current holds.
int viewer_rows()
{
    WINDOW* w = win_find(viewer_id());
    if (!w) return 1;
    int rows = w->bottom - w->top;
    return rows > 0 ? rows : 1;
}

uint8_t viewer_attr() { return run_state().config.colors[COLOR_FILE_VIEW]; }

void ask_for_name()
{
    viewer = VIEWER{};
    int id = viewer_id();
    win_set_attr(id, viewer_attr());
    win_puts(id, "\f");
    win_goto_xy(id, 1, 1);
    win_puts(id, "Filename:");
    // The prompt fills columns 1 to 9. The field column is counted from 0 and win_goto_xy from 1,
    // hence the cursor goes to column 10.
    win_goto_xy(id, NAME_FIELD_COLUMN + 1, 1);
}

// A line as the console shows it: control characters as the letter 64
// above them in the swapped colours.
void draw_viewer_line(int id, int row, const std::string& text, bool current)
{
    uint8_t attr = viewer_attr();
    // Exchanging the two halves of the byte swaps text and background colour, for example 0x17
    // becomes 0x71. On the current line attr is already exchanged, so the second exchange gives
    // control characters the normal colours and they still stand out.
    if (current) attr = uint8_t((attr << 4) | (attr >> 4));
    uint8_t swapped = uint8_t((attr << 4) | (attr >> 4));
    win_goto_xy(id, 1, row);
    char one[2] = {};
    for (unsigned char c : text) {
        // Translating control characters also keeps win_puts from acting on them: a form feed (12)
        // is drawn as L (76) here, whereas the "\f" in draw_viewer clears the window.
        bool control = c < 32;
        win_set_attr(id, control ? swapped : attr);
        one[0] = char(control ? c + 64 : c);
        win_puts(id, one);
    }
    win_set_attr(id, attr);
    win_clear_eol(id);
}

void draw_viewer()
{
    int id = viewer_id();
    int rows = viewer_rows();
    win_set_attr(id, viewer_attr());
    win_puts(id, "\f");
    for (int r = 0; r < rows; ++r) {
        size_t i = viewer.top + size_t(r);
        if (i >= viewer.lines.size()) break;
        draw_viewer_line(id, r + 1, viewer.lines[i], i == viewer.current);
    }
    win_goto_xy(id, 1, int(viewer.current - viewer.top) + 1);
}

void close_viewer()
{
    viewer = VIEWER{};
    close_slot_window(SLOT_FILE_VIEWER);
}

// Shows the file's first page; an empty file closes the panel, one that
// cannot be opened asks again.
void load_viewer(const char* path)
{
    // Read into a local list first, so the viewer's state is replaced only when there is something
    // to show. From then on viewer_key may count on at least one line, because an empty file never
    // gets past the check below.
    std::vector<std::string> lines;
    if (!read_viewer_lines(path, &lines)) {
        ask_for_name();
        return;
    }
    if (lines.empty()) {
        close_viewer();
        return;
    }
    viewer = VIEWER{};
    viewer.asking = false;
    viewer.lines = std::move(lines);
    draw_viewer();
}

// Looks for altkeys.vln only when the node is not waiting for calls. The file is opened once as a
// test, because load_viewer would answer a missing file with the name prompt instead of letting
// log.asc have its turn.
void load_default_file()
{
    char path[DOS_PATH_SIZE];
    bool waiting = run_state().runopts.activity == ACT_WAITING;
    if (!waiting && make_path(path, sizeof path, "altkeys.vln", DIR_SYSTEM) == 0) {
        FILE* f = shared_open(path, "rb");
        if (f) {
            std::fclose(f);
            load_viewer(path);
            return;
        }
    }
    if (make_path(path, sizeof path, "log.asc", DIR_SYSTEM) == 0) load_viewer(path);
}

// Clamps the target to the first and last line, then scrolls no further than needed to keep it
// visible. With 20 rows, top 0 and current 19, Down makes current 20 and top 20 - 20 + 1 = 1. The
// arithmetic is signed because Page Up near the start goes below 0 before it is clamped.
void move_current(long delta)
{
    long last = long(viewer.lines.size()) - 1;
    long at = long(viewer.current) + delta;
    if (at < 0) at = 0;
    if (at > last) at = last;
    viewer.current = size_t(at);
    long rows = viewer_rows();
    if (long(viewer.current) < long(viewer.top)) viewer.top = viewer.current;
    if (long(viewer.current) >= long(viewer.top) + rows) viewer.top = size_t(long(viewer.current) - rows + 1);
    draw_viewer();
}

// Sends nothing unless the caller's emulation is ANSI or AVATAR, since the line is placed with
// escape sequences. The text goes through "%s" so that a percent sign in the file is not taken as
// a format.
void flash_current()
{
    uint16_t emulation = session_emulation(run_state().session);
    if (emulation != MODE_EMU_ANSI && emulation != MODE_EMU_AVATAR) return;
    set_color(COLOR_UPPER_ROW_KEYS);
    out_printf("%s", flash_line_bytes(viewer.lines[viewer.current]).c_str());
}

int viewer_asking_key(int key)
{
    WINDOW* w = win_find(viewer_id());
    if (key == BIOS_KEY_ENTER) {
        char name[NAME_FIELD_WIDTH + 1];
        win_read_row(w, NAME_FIELD_COLUMN, NAME_FIELD_WIDTH, name);
        name[NAME_FIELD_WIDTH] = '\0';
        // Blanks at the end of the field are not part of the name. A field of nothing but blanks
        // becomes empty this way and brings the prompt back.
        for (size_t n = std::strlen(name); n > 0 && name[n - 1] == ' '; --n) name[n - 1] = '\0';
        if (name[0])
            load_viewer(name);
        else
            ask_for_name();
        return EVT_NONE;
    }
    int r = win_edit_key(w, key, NAME_FIELD_COLUMN, NAME_FIELD_WIDTH, 0);
    // Getting the same key back means the field editor had no use for it. Only extended keys are
    // then offered to the sysop's keys; an unused ordinary character is dropped.
    return r == key && key >= BIOS_KEY_EXTENDED ? handle_sysop_key(key) : EVT_NONE;
}

int viewer_key(int key)
{
    long rows = viewer_rows();
    switch (key) {
    case BIOS_KEY_UP: move_current(-1); return EVT_NONE;
    case BIOS_KEY_DOWN: move_current(1); return EVT_NONE;
    case BIOS_KEY_PGUP: move_current(-rows); return EVT_NONE;
    case BIOS_KEY_PGDN: move_current(rows); return EVT_NONE;
    case BIOS_KEY_HOME:
        viewer.top = viewer.current = 0;
        draw_viewer();
        return EVT_NONE;
    case BIOS_KEY_END: {
        size_t n = viewer.lines.size();
        // End shows the last full page but makes its first line current, not the last line of the
        // file: with 100 lines and 20 rows, top and current both become 80. A file shorter than
        // the window stays at 0.
        viewer.top = n > size_t(rows) ? n - size_t(rows) : 0;
        viewer.current = viewer.top;
        draw_viewer();
        return EVT_NONE;
    }
    case BIOS_KEY_ENTER: flash_current(); return EVT_NONE;
    default: break;
    }
    if (key == bios_key_f(2)) {
        ask_for_name();
        return EVT_NONE;
    }
    return key >= BIOS_KEY_EXTENDED ? handle_sysop_key(key) : EVT_NONE;
}

// A live panel is only brought up again and keeps its contents. An id whose window is gone is
// reset to -1 first, so the slot counts as free when the panel is opened anew.
void open_viewer_panel()
{
    if (viewer_id() >= 0 && win_find(viewer_id())) {
        open_console_panel(SLOT_FILE_VIEWER);
        return;
    }
    console_windows[SLOT_FILE_VIEWER] = -1;
    open_console_panel(SLOT_FILE_VIEWER);
    if (viewer_id() < 0) return;
    win_set_handler(file_viewer, viewer_id());
    ask_for_name();
}

// ---- the broadcast into the rooms ------------------------------------------------------

constexpr int BROADCAST_FRAME = 28;
constexpr int BROADCAST_WIDTH = 79;

int broadcast_id() { return console_windows[SLOT_BROADCAST]; }

// The close keys are tested before the room check, so Esc and F10 are used up here even after the
// caller has left the room. Any other key then closes the window and is returned for further
// handling.
int broadcast_key(int key)
{
    if (key == EVT_INIT || key == EVT_SELECT || key == EVT_CHANGED || key == EVT_CLICK || key == EVT_NONE)
        return EVT_NONE;
    if (key == EVT_CLOSE || key == BIOS_KEY_ESC || key == bios_key_f(10)) {
        close_slot_window(SLOT_BROADCAST);
        return EVT_NONE;
    }
    // The caller has left the room: the key is for wherever the call is now.
    if (run_state().runopts.activity != ACT_CHAT_ROOM) {
        close_slot_window(SLOT_BROADCAST);
        return key;
    }
    WINDOW* w = win_find(broadcast_id());
    if (key == BIOS_KEY_ENTER && w) {
        char line[BROADCAST_WIDTH + 1];
        win_read_row(w, 0, BROADCAST_WIDTH, line);
        line[BROADCAST_WIDTH] = '\0';
        // The length counts the closing NUL, so a 5-character line is sent as 6 bytes. An empty
        // string is not sent, though the row is cleared either way.
        if (line[0]) node_queues().send_message(NODES_ALL, NODEMSG_SYSOP_LINE, line, int(std::strlen(line)) + 1);
        win_goto_xy(broadcast_id(), 1, 1);
        win_clear_eol(broadcast_id());
        return EVT_NONE;
    }
    win_edit_key(w, key, 0, BROADCAST_WIDTH, 0);
    return EVT_NONE;
}

}  // namespace

// Returning the event unchanged tells the calling code that nothing was done here: on node 0, when
// the window cannot be opened, or for a key while no broadcast window exists.
int sysop_broadcast_window(int event)
{
    if (event != EVT_INIT) return broadcast_id() >= 0 ? broadcast_key(event) : event;
    if (run_state().node_number == 0) return event;
    if (broadcast_id() >= 0 && win_find(broadcast_id())) {
        win_raise(broadcast_id());
        win_select(broadcast_id());
        return EVT_NONE;
    }
    int id = win_open(0, 1, screen_columns(), 2, 1, BROADCAST_FRAME, BROADCAST_WIDTH + 1);
    if (id < 0) return event;
    console_windows[SLOT_BROADCAST] = int16_t(id);
    win_set_handler(broadcast_key, id);
    win_raise(id);
    win_select(id);
    win_goto_xy(id, 1, 1);
    return EVT_NONE;
}

void arrange_console_panels()
{
    const RUNSTATE& rs = run_state();
    bool on_line = rs.runopts.activity >= ACT_MENU_PROMPT && !rs.session.logged_off;
    int terminal = term_window_id();
    for (int slot : {SLOT_USER_EDITOR, SLOT_KEY_HELP, SLOT_FILE_VIEWER}) {
        bool open = console_windows[slot] >= 0 && win_find(console_windows[slot]);
        if (!on_line || !check_panel_fits(slot, terminal)) {
            // Closing goes through the panel's own event function, because a panel may have more
            // to give up than its window: the viewer also drops its loaded lines.
            if (!open) continue;
            if (slot == SLOT_USER_EDITOR)
                user_editor_handler(EVT_CLOSE);
            else if (slot == SLOT_KEY_HELP)
                show_key_help(EVT_CLOSE);
            else
                file_viewer(EVT_CLOSE);
            continue;
        }
        if (slot == SLOT_KEY_HELP) {
            show_key_help(EVT_INIT);
        } else if (slot == SLOT_FILE_VIEWER) {
            // This event loads the default file even into a viewer that is already open, replacing
            // what it showed.
            file_viewer(EVT_VIEWER_DEFAULT);
        } else {
            // The editor opens across the screen; laid out, it takes its
            // panel's place beside the terminal window.
            user_editor_handler(EVT_INIT);
            if (console_windows[slot] < 0) continue;
            int left, top, right, bottom;
            place_panel(slot, terminal, &left, &top, &right, &bottom);
            win_move(console_windows[slot], left, top, right, bottom);
        }
    }
    // The keys stay the caller's session's: the panels open beside it.
    if (on_line && terminal >= 0 && win_find(terminal)) {
        win_raise(terminal);
        win_select(terminal);
    }
    win_redraw();
}

void chat_avail_window()
{
    // An open window is left alone, since starting over would reset a highlight the sysop has
    // already moved. On an 80-column screen the window's left edge is (80 - 16) / 2 = 32.
    if (console_windows[SLOT_CHAT_AVAIL] >= 0) return;
    int left = (screen_columns() - CHAT_AVAIL_COLUMNS) / 2;
    int top = (screen_rows() - CHAT_AVAIL_ROWS) / 2;
    int id = win_open(left, top, left + CHAT_AVAIL_COLUMNS, top + CHAT_AVAIL_ROWS, CHAT_AVAIL_ROWS, CHAT_AVAIL_FRAME,
                      CHAT_AVAIL_COLUMNS);
    if (id < 0) return;
    console_windows[SLOT_CHAT_AVAIL] = int16_t(id);
    chat_choice = run_state().sysstat.chat_avail & CHAT_AVAIL_MASK;
    // The masked bits could hold a value with no row of its own; the paging hours are taken then,
    // which keeps chat_choice a valid index.
    if (chat_choice >= CHAT_AVAIL_ROWS) chat_choice = CHAT_BY_HOURS;
    win_set_handler(chat_avail_key, id);
    draw_chat_choices();
    win_select(id);
    win_raise(id);
}

// sacs_shown must stay as it is while the window is open, because store_logon_sacs compares the
// entered text with it; hence the early return. It is filled before the window opens and holds at
// most 74 characters of the stored SACS.
void edit_logon_sacs()
{
    if (console_windows[SLOT_LOGON_SACS] >= 0) return;
    get_text_field(sacs_shown, sizeof sacs_shown, run_state().session.logon_sacs);
    open_line_window(SLOT_LOGON_SACS, 0, SACS_FRAME, "SACS:", sacs_shown, SACS_FIELD_COLUMN, SACS_FIELD_WIDTH,
                     logon_sacs_key);
}

int show_key_help(int event)
{
    int id = console_windows[SLOT_KEY_HELP];
    bool open = id >= 0 && win_find(id);
    if (event == EVT_INIT) {
        if (!open) console_windows[SLOT_KEY_HELP] = -1;
        // The frame is drawn and the handler attached only for a result of 1; with any other
        // result the slot's window is left untouched.
        if (open_console_panel(SLOT_KEY_HELP) != 1) return EVT_NONE;
        id = console_windows[SLOT_KEY_HELP];
        win_set_handler(show_key_help, id);
        win_set_attr(id, run_state().config.colors[COLOR_HELP_WINDOW]);
        win_puts(id, "\f");
        draw_screen_frame(id, SCREEN_KEY_HELP);
        return EVT_NONE;
    }
    if (!open) return event;
    if (event == EVT_CLOSE || event == BIOS_KEY_ESC) {
        close_slot_window(SLOT_KEY_HELP);
        return EVT_NONE;
    }
    if (event == EVT_SELECT || event == EVT_CHANGED || event == EVT_CLICK || event == EVT_NONE) return EVT_NONE;
    return event >= BIOS_KEY_EXTENDED ? handle_sysop_key(event) : EVT_NONE;
}

int file_viewer(int event)
{
    if (event == EVT_INIT || event == EVT_VIEWER_DEFAULT) {
        open_viewer_panel();
        if (event == EVT_VIEWER_DEFAULT && viewer_id() >= 0) load_default_file();
        return EVT_NONE;
    }
    if (viewer_id() < 0) return event;
    if (event == EVT_CLOSE || event == BIOS_KEY_ESC) {
        close_viewer();
        return EVT_NONE;
    }
    if (event == EVT_SELECT || event == EVT_CHANGED || event == EVT_CLICK || event == EVT_NONE) return EVT_NONE;
    return viewer.asking ? viewer_asking_key(event) : viewer_key(event);
}

// The list is cleared only after the file has opened, so a failure leaves the caller's list as it
// was. The limit counts pieces, not lines of the file, and can stop the reading in the middle of a
// long line.
bool read_viewer_lines(const char* path, std::vector<std::string>* lines)
{
    FILE* f = shared_open(path, "rb");
    if (!f) return false;
    lines->clear();
    char* line = nullptr;
    for (read_text_line(&line, f); line && lines->size() < VIEWER_LINE_LIMIT; read_text_line(&line, f)) {
        size_t n = std::strlen(line);
        size_t at = 0;
        // The test comes at the end so that an empty line still adds its one piece. A line of 200
        // characters gives pieces of 79, 79 and 42; one of 158 gives two, with no empty third.
        do {
            size_t take = n - at < size_t(VIEWER_PIECE) ? n - at : size_t(VIEWER_PIECE);
            lines->emplace_back(line + at, take);
            at += take;
        } while (at < n && lines->size() < VIEWER_LINE_LIMIT);
    }
    // When the limit ended the loop, line still points to the last line read, so it has to be
    // freed here.
    std::free(line);
    std::fclose(f);
    return true;
}

std::string flash_line_bytes(const std::string& text)
{
    // Bytes of the sysop's file reach the caller's terminal only as text.
    std::string shown;
    // Control characters and DEL become blanks, so an escape sequence in the file cannot steer the
    // caller's terminal.
    for (unsigned char c : text) shown += c < 32 || c == 127 ? ' ' : char(c);
    // The cut must come before the centring: it keeps 80 - size from wrapping around as an
    // unsigned number. A text of 20 characters is moved (80 - 20) / 2 = 30 columns to the right.
    if (shown.size() > size_t(VIEWER_PIECE)) shown.resize(VIEWER_PIECE);
    char head[48];
    std::snprintf(head, sizeof head, "\x1b[s\x1b[12;1H\x1b[K\x1b[%uC", unsigned((80 - shown.size()) / 2));
    return head + shown + "\x1b[u";
}
