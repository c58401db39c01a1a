/*
 * Hides the console behind a small box that shows the time and jumps to a new place on each timer
 * tick. One message handler drives it all: EVT_INIT opens the box, the timer callback sends
 * EVT_SELECT to move it, and real keys either close it or go to the password field. The characters
 * typed at the lock are kept between keys in a file-wide buffer, which is wiped on Enter and on
 * closing.
 */
#include "session/console/screen_blanker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "layouts/text_field.h"
#include "platform/host/host_clock.h"
#include "platform/input/mouse.h"
#include "platform/input/timers.h"
#include "platform/input/wait_event.h"
#include "platform/screen/window.h"
#include "store/records/runstate.h"
#include "store/records/version.h"

namespace {

constexpr int BOX_COLUMNS = 20;
constexpr int BOX_ROWS = 3;
constexpr int PASSWORD_COLUMN = 3;
constexpr int PASSWORD_WIDTH = 15;
constexpr int TICK_SECONDS = 2;

int blanker_id() { return console_windows[CONSOLE_SLOT_BLANKER]; }
WINDOW* blanker() { return blanker_id() >= 0 ? win_find(blanker_id()) : nullptr; }

// The board password that locks the console, empty when none is set.
void board_password(char* out, size_t size)
{
    const CONFIG& cfg = run_state().config;
    out[0] = '\0';
    // The setting is a number from 1 to 4 that picks one of the configured passwords, so 2 selects
    // passwords[1]. Outside that range the result stays empty, which locked() takes as no lock.
    if (cfg.bbs_password < 1 || cfg.bbs_password > 4) return;
    get_text_field(out, size, cfg.passwords[cfg.bbs_password - 1]);
}

bool locked()
{
    char pw[PASSWORD_WIDTH + 2];
    board_password(pw, sizeof pw);
    return pw[0] != '\0';
}

void show_third_line()
{
    int id = blanker_id();
    win_goto_xy(id, 1, 3);
    win_clear_eol(id);
    if (locked()) {
        win_puts(id, "PW:");
        return;
    }
    const SESSION& s = run_state().session;
    if (s.record_index == NO_USER_INDEX) return;
    char alias[sizeof s.user.alias + 1];
    get_text_field(alias, sizeof alias, s.user.alias);
    win_puts(id, alias);
}

void show_time()
{
    time_t now = host_now();
    struct tm local {};
    localtime_r(&now, &local);
    char text[24];
    std::strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", &local);
    int id = blanker_id();
    win_goto_xy(id, 1, 2);
    win_clear_eol(id);
    win_puts(id, text);
}

// A new random place on the screen, the date and time on line 2.
void wander()
{
    int id = blanker_id();
    // On an 80 by 25 screen left falls in 1 to 58 and top in 1 to 21, so the corner passed to
    // win_move is at most column 78 and row 24.
    int left = int(std::rand() % (screen_columns() - BOX_COLUMNS - 2)) + 1;
    int top = int(std::rand() % (screen_rows() - BOX_ROWS - 1)) + 1;
    WINDOW* w = blanker();
    int16_t x = w ? w->cur_x : 0, y = w ? w->cur_y : 0;
    win_move(id, left, top, left + BOX_COLUMNS, top + BOX_ROWS);
    win_raise(id);
    show_time();
    if (w && locked()) {
        w->cur_x = x;
        w->cur_y = y;
        win_sync_cursor(w);
    }
}

// What has been typed at the lock so far; the field shows it only as the
// hidden-input character.
char typed[PASSWORD_WIDTH + 1] = {};
// Stays at most PASSWORD_WIDTH, which keeps the last byte of typed as terminator.
size_t typed_length = 0;

void forget_typed()
{
    std::memset(typed, 0, sizeof typed);
    typed_length = 0;
}

int blanker_tick() { return handle_blanker_msg(EVT_SELECT); }

void open_blanker()
{
    if (blanker()) return;
    // The other windows are hidden before the box is opened, so the box itself is not among them.
    // If it cannot be opened they are shown again at once.
    win_hide_all();
    int top = screen_rows() / 2 - 1;
    int id = win_open(30, top, 30 + BOX_COLUMNS + 2, top + BOX_ROWS, BOX_ROWS, 0, BOX_COLUMNS + 2);
    if (id < 0) {
        win_show_all();
        return;
    }
    console_windows[CONSOLE_SLOT_BLANKER] = int16_t(id);
    win_set_attr(id, 7);
    win_set_handler(handle_blanker_msg, id);
    mouse_disable();
    win_goto_xy(id, 1, 1);
    win_printf(id, "Velnor BBS v%.2f", VLNR_VERSION);
    show_third_line();
    win_set_timer(id, 1, TICK_SECONDS, 1, blanker_tick);
    win_select(id);
    win_raise(id);
}

void close_blanker()
{
    int id = blanker_id();
    if (id < 0) return;
    // Drops a half-typed password, so the next lock starts with an empty field.
    forget_typed();
    win_close(id);
    win_show_all();
    mouse_enable();
}

void show_typed()
{
    // A hidden character of zero in the configuration means an asterisk.
    char hidden = run_state().config.hidden_char ? run_state().config.hidden_char : '*';
    // Redrawing the whole line first clears the old marks, which is how Backspace makes the row
    // shorter.
    show_third_line();
    std::string stars(typed_length, hidden);
    win_puts(blanker_id(), stars.c_str());
}

// The board password typed at the lock: Enter compares it exactly.
int password_key(int key)
{
    if (key == '\b' || key == 0x7F) {
        if (typed_length > 0) typed[--typed_length] = '\0';
        show_typed();
        return EVT_NONE;
    }
    if (key != '\r') {
        // Control codes, extended keys from 256 up and characters beyond the fifteenth are
        // ignored, though the field is still redrawn.
        if (key >= ' ' && key < 256 && typed_length < PASSWORD_WIDTH) typed[typed_length++] = char(key);
        show_typed();
        return EVT_NONE;
    }
    char pw[PASSWORD_WIDTH + 2];
    board_password(pw, sizeof pw);
    bool match = std::strcmp(typed, pw) == 0;
    // The copy of the password and the typed text are both wiped before the result is acted on,
    // whether or not they matched.
    std::memset(pw, 0, sizeof pw);
    forget_typed();
    if (match) {
        close_blanker();
        return EVT_NONE;
    }
    // After a wrong password the console stays locked, with the field empty again.
    show_typed();
    return EVT_NONE;
}

}  // namespace

int handle_blanker_msg(int event)
{
    switch (event) {
    case EVT_INIT: open_blanker(); return EVT_NONE;
    case EVT_SELECT:
        if (blanker()) wander();
        return EVT_NONE;
    case EVT_CLOSE: close_blanker(); return EVT_NONE;
    case EVT_NONE:
    case EVT_CHANGED:
    case EVT_CLICK: return EVT_NONE;
    default: break;
    }
    // Only real keys get this far. Without a lock the box is closed first, so that the key that
    // woke the screen is dispatched with the other windows shown again and still has its effect.
    if (locked()) return password_key(event);
    close_blanker();
    return win_dispatch_key(event);
}
