/*
 * Draws the status box of a running transfer in one shared screen window. open_transfer_window
 * creates it and resets the drawing state, the show functions each rewrite their own fields as the
 * engines report, and close_transfer_window gives it up. Text goes through put_at, which drops it
 * while no window is open, so a report made outside that span writes nothing.
 */
#include "files/transfer/transfer_window.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "files/transfer/transfer.h"
#include "platform/context/run_records.h"
#include "platform/host/host_clock.h"
#include "platform/screen/window.h"
#include "session/localscreens/local_screens.h"
#include "store/fileareas/file_areas.h"

namespace {

// Window columns: a send box is 50 wide, a receive box 37; rows 2..19.
constexpr int SEND_LEFT = 26;
constexpr int RECEIVE_LEFT = 39;
constexpr int WINDOW_RIGHT = 75;
constexpr int WINDOW_TOP = 2;
constexpr int WINDOW_BOTTOM = 19;
constexpr int WINDOW_ROWS = 16;
constexpr int WINDOW_COLUMNS = 80;
constexpr int TEXT_ATTR = 31;
constexpr int BAR_ATTR = 19;
constexpr int PENDING_ATTR = 30;
constexpr int VALUE_COLUMN = 21;
constexpr int PENDING_ROWS = 14;
constexpr uint8_t BAR_EMPTY = 178;
constexpr uint8_t BAR_DONE = 219;

const char* const TITLES[] = {"Xmodem", "Xmodem", "Xmodem-1K", "Ymodem", "Ymodem-B", "Ymodem-G", "Zmodem"};
const char* const CHECK_KINDS[] = {"Checksum", "CRC-16", "CRC-32"};

int window = -1;
int errors_shown;
// Host time of the last progress drawing; 0 means none yet for this file, so the next report is
// drawn at once.
int64_t last_progress_ms;

void put_at(int column, int row, const char* format, ...) __attribute__((format(printf, 3, 4)));
void put_at(int column, int row, const char* format, ...)
{
    if (window < 0) return;
    char text[96];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    win_goto_xy(window, column, row);
    win_puts(window, text);
}

void put_time(int row, long seconds)
{
    // 3725 seconds are shown as 01:02:05.
    put_at(VALUE_COLUMN, row, "%02ld:%02d:%02d", seconds / 3600, static_cast<int>(seconds / 60 % 60),
           static_cast<int>(seconds % 60));
}

void draw_bar(int32_t size, int32_t done)
{
    // The product is formed in 64 bits because done times the cell count can exceed 32 bits for a
    // large file. An empty file shows a full bar, which also avoids dividing by zero.
    long cells = size <= 0 ? PROGRESS_CELLS : static_cast<long>(static_cast<int64_t>(done) * PROGRESS_CELLS / size);
    if (cells > PROGRESS_CELLS) cells = PROGRESS_CELLS;
    if (cells < 0) cells = 0;
    char bar[PROGRESS_CELLS + 1];
    for (int i = 0; i < PROGRESS_CELLS; ++i) bar[i] = static_cast<char>(i < cells ? BAR_DONE : BAR_EMPTY);
    bar[PROGRESS_CELLS] = '\0';
    win_set_attr(window, BAR_ATTR);
    put_at(3, 14, "%s", bar);
    win_set_attr(window, TEXT_ATTR);
}

}  // namespace

int transfer_window_id() { return window; }

int16_t open_transfer_window(int16_t type, int16_t receive)
{
    // Keeps type inside TITLES, which has seven entries.
    if (type < 0 || type > 6) return -1;
    int left = receive ? RECEIVE_LEFT : SEND_LEFT;
    window = win_open(left, WINDOW_TOP, WINDOW_RIGHT, WINDOW_BOTTOM, WINDOW_ROWS, 0, WINDOW_COLUMNS);
    if (window < 0) return -1;
    win_raise(window);
    win_set_attr(window, TEXT_ATTR);
    draw_screen_frame(window, receive ? SCREEN_RECEIVE_BOX : SCREEN_SEND_BOX);
    const char* title = TITLES[type];
    // Centres the protocol name: "Zmodem" starts at column 14 in the send box and at 12 in the
    // receive box.
    int start = ((receive ? 27 : 30) - static_cast<int>(strlen(title))) / 2 + 2;
    put_at(start, 1, "%s %s", title, receive ? "receive" : "send");
    errors_shown = 0;
    last_progress_ms = 0;
    return 0;
}

void close_transfer_window()
{
    if (window >= 0) win_close(window);
    window = -1;
}

void clear_transfer_fields()
{
    for (int row = 3; row <= 10; ++row) put_at(VALUE_COLUMN, row, "%15s", "");
    put_at(4, 11, "%30s", "");
}

void show_transfer_file(const char* path, int32_t size)
{
    clear_transfer_fields();
    put_at(VALUE_COLUMN, 3, "%-13.13s", get_base_name(path));
    put_at(VALUE_COLUMN, 4, "%ld", static_cast<long>(size));
    // Lets the call below draw at once, even right after the previous file's last update. Until a
    // rate is measured, a tenth of the connect rate is used: 9600 gives 960.
    last_progress_ms = 0;
    show_transfer_progress(size, 0, run_session().connect_rate / 10);
}

void show_transfer_progress(int32_t size, int32_t done, uint32_t rate)
{
    if (window < 0) return;
    // Drawing every 1,024-byte subpacket would cost more than sending it.
    int64_t now = host_monotonic_ms();
    // The last report is drawn whatever the interval, so the box ends on the full count. A
    // negative size never counts as finished and gets no times and no bar.
    bool finished = size >= 0 && done >= size;
    if (!finished && last_progress_ms != 0 && now - last_progress_ms < PROGRESS_INTERVAL_MS) return;
    // A clock reading of 0 is stored as 1, since 0 stands for not drawn yet.
    last_progress_ms = now == 0 ? 1 : now;
    put_at(VALUE_COLUMN, 5, "%ld", static_cast<long>(done));
    if (size >= 0 && rate > 0) {
        put_time(6, static_cast<long>(size / rate));
        // More bytes than announced count as nothing left; a negative difference would turn into a
        // huge unsigned number in the division by rate.
        put_time(7, static_cast<long>((size - done > 0 ? size - done : 0) / rate));
        draw_bar(size, done);
    }
    if (rate != 0) put_at(VALUE_COLUMN, 10, "%-7ld", static_cast<long>(rate));
}

void show_transfer_status(const char* format, ...)
{
    char text[64];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    put_at(4, 11, "%-30.30s", text);
}

void count_transfer_error(int32_t* counter)
{
    ++*counter;
    put_at(VALUE_COLUMN, 9, "%ld", static_cast<long>(*counter));
}

void show_check_kind(int16_t kind)
{
    if (kind < 0 || kind > 2) return;
    put_at(VALUE_COLUMN, 8, "%-15s", CHECK_KINDS[kind]);
}

void show_pending_names(const char* const* names, int count, int first)
{
    win_set_attr(window, PENDING_ATTR);
    for (int row = 0; row < PENDING_ROWS; ++row) {
        // Rows past the end are written as blanks, which wipes the names of the previous call.
        // With count 3 and first 1, two names and twelve blank rows are drawn.
        int i = first + row;
        put_at(37, 2 + row, "%-12s", i < count ? get_base_name(names[i]) : "");
    }
    win_set_attr(window, TEXT_ATTR);
}
