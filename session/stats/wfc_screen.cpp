/*
 * Draws the waiting-for-call window and moves the selection bar of its menu. draw_wfc_screen opens
 * the window if a full draw finds none, paints the template and the bar, then writes statistics,
 * drive space and recent callers over it; a partial draw refreshes just the numbers and drives.
 * handle_wfc_key works on the same selected index and turns Enter into the chosen item's key. The
 * frame overwrites the window's cells directly, so it has to come before the figures.
 */
#include <cctype>
#include <cstdio>
#include <cstring>

#include "layouts/prevcall.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_memory.h"
#include "platform/input/bios_keys.h"
#include "platform/links/line_port.h"
#include "platform/screen/window.h"
#include "session/localscreens/local_screens.h"
#include "session/providers/caller_extras.h"
#include "session/startup/console_panels.h"
#include "session/stats/wfc_screen.h"
#include "session/stats/wfc_status.h"
#include "store/paths/paths.h"
#include "store/records/record_file.h"
#include "store/records/runstate.h"

namespace {

constexpr int WFC_WIDTH = 60;
constexpr int WFC_ROWS = 25;
constexpr int MENU_FIRST_ROW = 20;  // 1-based rows 20..24 hold the menu
constexpr int BAR_WIDTH = 16;
constexpr int COLUMN_STEP = 21;
constexpr int LAST_CALLERS = 6;

// Menu index, counted down the columns: 0..4 is the first column, 5..9 the second. It outlives a
// redraw, so the bar returns to the same item.
int selected = 0;

int wfc_id() { return console_windows[CONSOLE_SLOT_WFC]; }

bool wfc_open() { return wfc_id() > 0 && win_find(wfc_id()) != nullptr; }

void put_at(int column, int row, int attr, const char* text)
{
    win_goto_xy(wfc_id(), column, row);
    win_set_attr(wfc_id(), attr);
    win_puts(wfc_id(), text);
}

// The template row by row, so the last cell never scrolls the window.
void draw_frame()
{
    const char* t = local_screen_template(SCREEN_WFC_FRAME);
    if (t == nullptr) return;
    WINDOW* w = win_find(wfc_id());
    win_settle_cells(w);
    for (int row = 0; row < WFC_ROWS && w; row++) {
        for (int col = 0; col < WFC_WIDTH; col++) {
            uint8_t c = uint8_t(t[row * WFC_WIDTH + col]);
            // Only upper-case letters in the menu rows, behind column 0, get the bright attribute;
            // the rest of the frame gets 0x04.
            bool key = row + 1 >= MENU_FIRST_ROW && col >= 1 && std::isupper(c);
            int at = (row * w->buf_cols + col) * 2;
            // A window buffer smaller than the 60 x 25 template clips it here instead of being
            // written past its end.
            if (row < w->buf_rows && col < w->buf_cols) {
                w->cells[at] = c;
                w->cells[at + 1] = uint8_t(key ? 0x0F : 0x04);
            }
        }
    }
    win_paint_window(w);
}

// Items fill a column of five before the next one starts: item 7 lies at column 2 + 21 = 23, row
// 20 + 2 = 22, both 1-based.
void item_cell(int item, int* column, int* row)
{
    *column = 2 + (item / 5) * COLUMN_STEP;
    *row = MENU_FIRST_ROW + item % 5;
}

// Flips the bar of the item: reverse video over 16 cells.
void paint_bar(int item, bool on)
{
    WINDOW* w = win_find(wfc_id());
    const char* t = local_screen_template(SCREEN_WFC_FRAME);
    if (!w || !t || item < 0 || item >= WFC_MENU_ITEMS) return;
    int column, row;
    item_cell(item, &column, &row);
    for (int i = 0; i < BAR_WIDTH && column - 1 + i < w->buf_cols; i++) {
        int col = column - 1 + i;
        // Only attributes change here, not characters. Taking the bar away needs the template
        // again to tell which cells go back to 0x0F and which to 0x04.
        uint8_t c = uint8_t(t[(row - 1) * WFC_WIDTH + col]);
        uint8_t attr = on ? 0x70 : (std::isupper(c) ? 0x0F : 0x04);
        w->cells[((row - 1) * w->buf_cols + col) * 2 + 1] = attr;
    }
    win_paint_window(w);
}

void draw_numbers()
{
    RUNSTATE& rs = run_state();
    const SYSSTAT& st = rs.sysstat;
    char text[64];
    time_t now = host_now();
    int col = 5;
    win_goto_xy(wfc_id(), col, 1);
    win_set_attr(wfc_id(), 15);
    if (rs.node_number != 0) win_printf(wfc_id(), "Node:%d ", int(rs.node_number));
    // A telnet line has no COM port or rate of its own: its TCP port says
    // where its callers come in.
    unsigned tcp = telnet_port_of(rs.config.port);
    if (tcp != 0)
        win_printf(wfc_id(), "TCP:%-7u", tcp);
    else
        win_printf(wfc_id(), "COM%d:%-6lu", int(rs.config.port) + 1,
                   static_cast<unsigned long>(rs.session.connect_rate));
    // Stays 0 without a start time or with one in the future; the percentage below then shows 0
    // instead of dividing by zero.
    long since_min = st.stats_since > 0 && now > st.stats_since ? long((now - st.stats_since) / 60) : 0;
    unsigned long used = 0;
    // SYSSTAT is packed: its array is copied out before it is read, never
    // read through a pointer that would assume its alignment.
    uint32_t day_minutes[sizeof st.day_minutes / sizeof(uint32_t)];
    std::memcpy(day_minutes, st.day_minutes, sizeof day_minutes);
    for (uint32_t m : day_minutes) used += m;
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(since_min / 1440));
    put_at(12, 14, 15, text);
    // Minutes in use as a share of all minutes since the start: 720 used out of 7200 gives 10.
    std::snprintf(text, sizeof text, "%lu", since_min ? used * 100 / static_cast<unsigned long>(since_min) : 0UL);
    put_at(26, 14, 15, text);
    int avail = caller_extras().is_sysop_available();
    // The blank behind "No" wipes the last letter of an earlier "Yes", as a partial draw does not
    // repaint the frame.
    put_at(12, 15, 15, avail ? "Yes" : "No ");
    std::snprintf(text, sizeof text, "%ldK", host_free_memory() / 1024);
    put_at(12, 16, 15, text);
    std::snprintf(text, sizeof text, "%u", unsigned(st.calls_today));
    put_at(16, 2, 15, text);
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(st.posts_today));
    put_at(16, 3, 15, text);
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(st.uploads_today));
    put_at(16, 4, 15, text);
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(st.downloads_today));
    put_at(45, 2, 15, text);
    std::snprintf(text, sizeof text, "%u", unsigned(st.newusers_today));
    put_at(45, 3, 15, text);
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(st.secs_today / 60));
    put_at(45, 4, 15, text);
    tm local{};
    localtime_r(&now, &local);
    time_t midnight = now - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    // Today's share counts from midnight, or from the start of the statistics if that came later:
    // at 12:00 with 4320 seconds in use, 4320 * 100 / 43200 gives 10.
    time_t from = midnight > st.stats_since ? midnight : time_t(st.stats_since);
    long passed = long(now - from);
    std::snprintf(text, sizeof text, "%3u", passed > 0 ? unsigned(st.secs_today * 100 / uint32_t(passed)) : 0u);
    put_at(50, 4, 15, text);
}

// Whole units, rounded down: 5000000 shows as 4882K, and from 9437184 on the unit is M, so
// 20000000 shows as 19M.
void format_free(char* out, size_t size, long long bytes)
{
    if (bytes < 2048)
        std::snprintf(out, size, "%lldb", bytes);
    else if (bytes < 9437184LL)
        std::snprintf(out, size, "%lldK", bytes / 1024);
    else if (bytes >= 1073741824LL)
        std::snprintf(out, size, "%lldG", bytes / 1073741824LL);
    else
        std::snprintf(out, size, "%lldM", bytes / 1048576LL);
}

void draw_drives()
{
    const CONFIG& cfg = run_state().config;
    // Nine drives at most, three to a column: n = 4 goes to column 42, row 15. The list ends at
    // the first NUL; an entry that is not a capital letter is passed over and its place stays
    // empty.
    for (int n = 0; n < 9 && cfg.wfc_drives[n]; n++) {
        char letter = cfg.wfc_drives[n];
        if (letter < 'A' || letter > 'Z') continue;
        int column = (n / 3) * 10 + 32, row = n % 3 + 14;
        char text[24];
        std::snprintf(text, sizeof text, "%c:", letter);
        put_at(column, row, 4, text);
        char root[4] = {letter, ':', '\\', '\0'};
        long long free_bytes = host_free_bytes(root);
        // A negative answer counts as 0 bytes, so the drive is shown as short of space.
        uint64_t bytes = free_bytes < 0 ? 0 : uint64_t(free_bytes);
        // min_disk_free counts in units of 1024 bytes; 0 falls back to a limit of 1024 bytes.
        long long limit = cfg.min_disk_free ? (long long)(cfg.min_disk_free) * 1024 : 1024;
        format_free(text, sizeof text, (long long)(bytes));
        win_set_attr(wfc_id(), (long long)(bytes) < limit ? 0x8F : 15);
        win_puts(wfc_id(), text);
    }
}

void draw_last_callers()
{
    RUNSTATE& rs = run_state();
    char path[DOS_PATH_SIZE];
    if (make_path(path, "prevcall.dat", DIR_SYSTEM) != 0) return;
    RECFILE rf{};
    if (recfile_open(&rf, path, "rb", sizeof(PREVCALL)) != REC_OK) return;
    long count = recfile_count(&rf);
    int row = 7;
    // Numbers up to 1 count as node 1, here and in the records, so calls stored with node 0 show
    // on node 1 as well.
    int me = rs.node_number <= 1 ? 1 : rs.node_number;
    // Goes from the last record back until six calls of this node fill rows 7..12 or the file is
    // used up.
    for (long i = count - 1; i >= 0 && row < 7 + LAST_CALLERS; i--) {
        PREVCALL pc{};
        if (recfile_read(&rf, i, &pc) != REC_OK) break;
        int node = pc.node <= 1 ? 1 : pc.node;
        if (node != me) continue;
        char alias[37], city[27];
        get_text_field(alias, sizeof alias, pc.alias);
        get_text_field(city, sizeof city, pc.city_state);
        char text[80];
        std::snprintf(text, sizeof text, "%-20.20s %-20.20s %9.2f", alias, city,
                      double(int32_t(pc.logoff_time) - int32_t(pc.logon_time)) / 60.0);
        put_at(2, row, 15, text);
        if (pc.rate == -1)
            std::snprintf(text, sizeof text, "Local");
        else
            std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(uint32_t(pc.rate)));
        put_at(55, row, 15, text);
        row++;
    }
    recfile_close(&rf);
}

}  // namespace

int wfc_selected_item() { return selected; }

void draw_wfc_screen(int full)
{
    // Only a full draw may open the window; the second test ends the call when there still is
    // none.
    if (!wfc_open() && full) open_console_panel(CONSOLE_SLOT_WFC);
    if (!wfc_open()) return;
    if (full) {
        draw_frame();
        paint_bar(selected, true);
        win_raise(wfc_id());
        win_select(wfc_id());
    }
    draw_numbers();
    draw_drives();
    if (full) draw_last_callers();
}

// Outside activity 1 each event passes through untouched. Arrow keys are used up and answered with
// EVT_NONE, Enter is answered with the selected item's key as if it had been typed, and other keys
// come back unchanged. WFC_MENU_KEYS therefore has to stay in item order.
int handle_wfc_key(int event)
{
    if (run_state().runopts.activity != 1) return event;
    int row = selected % 5, column = selected / 5;
    switch (event) {
    case EVT_INIT: selected = 0; return EVT_NONE;
    // Adding 4 modulo 5 is one step up that wraps from row 0 to row 4 without a negative operand;
    // adding 2 modulo 3 does the same for a step left.
    case BIOS_KEY_UP: row = (row + 4) % 5; break;
    case BIOS_KEY_DOWN: row = (row + 1) % 5; break;
    case BIOS_KEY_LEFT: column = (column + 2) % 3; break;
    case BIOS_KEY_RIGHT: column = (column + 1) % 3; break;
    case '\r': return WFC_MENU_KEYS[selected];
    default:
        // The range test keeps codes beyond one byte out of the lookup, and also 0, which strchr
        // would find at the string's end.
        if (event > 0 && event < 256 && std::strchr(WFC_MENU_KEYS, std::toupper(event))) paint_bar(selected, false);
        return event;
    }
    int item = column * 5 + row;
    // The grid of 3 x 5 cells can be larger than the menu; a move onto a cell without an item
    // leaves the bar where it is.
    if (item < WFC_MENU_ITEMS) {
        paint_bar(selected, false);
        selected = item;
        paint_bar(selected, true);
    }
    return EVT_NONE;
}
