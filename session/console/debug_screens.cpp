/*
 * Two console pages are built here as plain text, one from the session's run state and one from
 * the allocator's totals, and both go through the same display routine. That routine opens a
 * centred window, writes the text line by line and installs a key handler that closes it again.
 * Both pages share one console window slot, so opening one replaces the other. The formatter for
 * the session text works without a window, into a buffer its caller owns.
 */
#include "session/console/debug_screens.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "layouts/text_field.h"
#include "platform/host/host_memory.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil_driver.h"
#include "platform/terminal/terminal_context.h"
#include "platform/uart/uart_driver.h"
#include "store/records/runstate.h"

namespace {

constexpr int DEBUG_SLOT = 13;
constexpr int PAGE_ROWS = 12;
constexpr int PAGE_COLUMNS = 78;
constexpr int PAGE_ATTR = 0x1F;
constexpr long KB = 1024;

// The four notification events are swallowed, so selecting or refreshing the window does not close
// it. Whatever else arrives, EVT_CLOSE included, closes the page and is used up. With no page open
// the key goes back unchanged.
int page_key(int key)
{
    if (key == EVT_INIT || key == EVT_SELECT || key == EVT_CHANGED || key == EVT_NONE) return EVT_NONE;
    int id = console_windows[DEBUG_SLOT];
    if (id < 0) return key;
    // The slot is emptied before win_close, so from here on a further call finds no page and
    // cannot close the same window twice.
    console_windows[DEBUG_SLOT] = -1;
    win_close(id);
    win_select(term_window_id());
    win_redraw();
    return EVT_NONE;
}

void show_page(const char* text)
{
    // The key handler doubles as the close routine: a page still open from an earlier key is taken
    // down first, because the slot can hold only one window id.
    if (console_windows[DEBUG_SLOT] >= 0) page_key(EVT_CLOSE);
    // Centres the page with its two extra columns and rows. On an 80 by 25 screen left is
    // (80-78-2)/2 = 0 and top is (25-12-2)/2 = 5; a smaller screen gives negative values, which
    // are raised to 0.
    int left = (screen_columns() - PAGE_COLUMNS - 2) / 2;
    int top = (screen_rows() - PAGE_ROWS - 2) / 2;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    int id = win_open(left, top, left + PAGE_COLUMNS + 2, top + PAGE_ROWS + 2, PAGE_ROWS, PAGE_ATTR, PAGE_COLUMNS);
    if (id < 0) return;
    console_windows[DEBUG_SLOT] = int16_t(id);
    win_set_attr(id, PAGE_ATTR);
    win_set_handler(page_key, id);
    int row = 1;
    // Text past the twelfth line is dropped. An empty line still takes a row, since only the
    // terminator ends the loop.
    for (const char* line = text; *line && row <= PAGE_ROWS; ++row) {
        const char* end = std::strchr(line, '\n');
        size_t n = end ? size_t(end - line) : std::strlen(line);
        char piece[PAGE_COLUMNS + 1];
        // The precision n stops the copy at the newline, and the size of piece cuts a longer line
        // to 78 columns.
        std::snprintf(piece, sizeof piece, "%.*s", int(n), line);
        win_goto_xy(id, 1, row);
        win_puts(id, piece);
        // A last line without a newline moves on to the terminator itself, which ends the loop.
        line = end ? end + 1 : line + n;
    }
    win_select(id);
    win_raise(id);
}

// Reads the second number of statm, the resident pages, and turns it into KB; -1 means the file
// could not be opened or parsed. With 4096-byte pages the factor is 4, so 250 pages give 1000 KB.
long resident_kb()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long pages = 0, resident = 0;
    int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? resident * (sysconf(_SC_PAGESIZE) / KB) : -1;
}

}  // namespace

long free_memory() { return host_free_memory(); }

// Writes nine lines, which fit the page's twelve rows. The size must be at least 1, because the
// length of the first part is then measured to place the ending.
void format_session_debug(char* out, size_t size)
{
    const RUNSTATE& rs = run_state();
    const SESSION& s = rs.session;
    // The extra byte leaves room for a terminator behind a field that fills its whole width.
    char alias[sizeof s.user.alias + 1];
    get_text_field(alias, sizeof alias, s.user.alias);
    char menu[sizeof s.menu_name + 1];
    get_text_field(menu, sizeof menu, s.menu_name);
    char var_user[sizeof s.var_user + 1];
    get_text_field(var_user, sizeof var_user, s.var_user);
    uint32_t var1, var2;
    // The first eight bytes of vars are shown as two 32-bit numbers; copying them makes no demand
    // on their alignment.
    std::memcpy(&var1, s.vars, 4);
    std::memcpy(&var2, s.vars + 4, 4);
    // The logon as the clock showed it, not as seconds since 1970.
    char timeon[16] = "none";
    time_t on = time_t(s.logon_time);
    struct tm when {};
    // Without a logon time, or when it cannot be converted, the text stays "none".
    if (s.logon_time > 0 && localtime_r(&on, &when)) std::strftime(timeon, sizeof timeon, "%H:%M:%S", &when);
    std::snprintf(out, size,
                  "C. Baud:%10lu  Con. Code:%2u  Hangup:%u  User Name:%s\n"
                  "In Com :%5u  Out Com  :%2u  Ansi  :%u\n"
                  "Timeon:%s Chat call:%2u\n"
                  "Sys nxt:%5u  Quit next:%2u  Onlocl:%u\n"
                  "Brd sts:%5u  Curr. menu:%s\n"
                  "Var 1  :%5lu  Var 2    :%5lu  Var User:%s\n"
                  "Mg area:%5u  Fx area  :%5u  Event time:%ld\n"
                  "Mg group:%5u Fx group :%u\n"
                  "Record # :%u",
                  static_cast<unsigned long>(s.connect_rate), unsigned(s.connect_code), unsigned(s.logged_off), alias,
                  unsigned((s.mode & MODE_CALLER_INPUT) != 0), unsigned((s.mode & MODE_CALLER_OUTPUT) != 0),
                  unsigned((s.mode & MODE_EMULATION) >> MODE_EMULATION_SHIFT), timeon,
                  unsigned((s.mode & MODE_PAGED_SYSOP) != 0), unsigned((s.mode & MODE_SYSOP_NEXT) != 0),
                  unsigned((s.mode & MODE_QUIT_AFTER_CALL) != 0), unsigned((s.mode & MODE_LOCAL) != 0),
                  unsigned(rs.runopts.activity), menu, static_cast<unsigned long>(var1),
                  static_cast<unsigned long>(var2), var_user, unsigned(s.msg_area), unsigned(s.file_area),
                  long(s.event_time), unsigned(s.msg_group), unsigned(s.file_group), unsigned(s.record_index));
    // The last line was left without its newline, so that the FIFO answer can follow on it. Even a
    // cut text leaves used below size, so the remaining room is never zero.
    size_t used = std::strlen(out);
    if (!serial_driver_installed()) {
        std::snprintf(out + used, size - used, "\n");
        return;
    }
    // The internal driver's FIFO query: 1 when the UART's FIFO works.
    FOSSILREGS regs{};
    // The function number sits in the high byte of AX and the port in DX. The answer is read from
    // the low byte of AX, hence the mask below.
    regs.ax = 0x1C00;
    regs.dx = rs.config.port;
    raise_fossil(&regs);
    std::snprintf(out + used, size - used, " 16650:%d\n", int(regs.ax & 0xFF));
}

void show_session_debug()
{
    char text[1024];
    format_session_debug(text, sizeof text);
    show_page(text);
}

void show_memory_debug()
{
    // This host's allocator has no walk over its blocks: the page gives its
    // totals instead of the block list.
    struct mallinfo2 m = mallinfo2();
    char text[512];
    // In glibc's figures the arena is the sum of the in use and free rows, while large mapped
    // blocks are counted apart. Core Left is in bytes, unlike the last line, which is in KB.
    std::snprintf(text, sizeof text,
                  "Core Left:%ld\n"
                  "Heap      Size      Status\n"
                  "--------  --------  ------\n"
                  "arena     %-8zu  taken from the host\n"
                  "in use    %-8zu  used\n"
                  "free      %-8zu  free\n"
                  "mapped    %-8zu  used (large blocks)\n"
                  "Resident KB:%ld\n",
                  free_memory(), m.arena, m.uordblks, m.fordblks, m.hblkhd, resident_kb());
    show_page(text);
}
