/*
 * Turns the sysop's function and Alt keys into actions on the running session and the console. A
 * key is first offered to the window handling, and only an extended key that comes back unchanged
 * is matched against the command keys. Handlers answer EVT_NONE for a key that is used up, 0 to
 * end the current wait, and the key itself when it is not theirs. Actions work directly on the
 * shared run state, the type-ahead buffer and the capture file, and opening and closing the
 * capture also live here.
 */
#include "session/console/sysop_keys.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "layouts/prompt_numbers.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/fileio/shared_open.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keys.h"
#include "platform/screen/window.h"
#include "platform/swap/shell_command.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_context.h"
#include "session/console/debug_screens.h"
#include "session/console/line_window.h"
#include "session/console/sysop_panels.h"
#include "session/dispatch/dispatch.h"
#include "session/editors/user_editor.h"
#include "session/logon/logon.h"
#include "session/prompts/prompt_output.h"
#include "session/prompts/prompt_store.h"
#include "session/providers/caller_extras.h"
#include "session/providers/program_runner.h"
#include "session/startup/console_panels.h"
#include "session/stats/status_line.h"
#include "session/users/users.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

// Five minutes, the step of F3 and Shift-F3.
constexpr uint32_t TIME_STEP_SECONDS = 300;
constexpr uint8_t SYSOP_LEVEL = 255;
// The one-line windows: where their field starts and how wide it is.
constexpr int CAPTURE_FIELD_COLUMN = 3;
constexpr int CAPTURE_FIELD_WIDTH = 76;
// The label "Enter String:" is 13 characters long, so the field starts right behind it, as it does
// at 3 behind "FN:". Both fields end at column 79 (13 + 66 and 3 + 76), within an 80-column row.
constexpr int HANGUP_FIELD_COLUMN = 13;
constexpr int HANGUP_FIELD_WIDTH = 66;
constexpr int CAPTURE_FRAME = 30;
constexpr int HANGUP_FRAME = 112;
constexpr int RUN_SWAPPED = 2;

// Console window slots of the one-line windows (the blanker has 12).
constexpr int SLOT_CAPTURE = 10;
constexpr int SLOT_HANGUP = 11;

// True only for a session past the connect stage that is not local; the switches for the caller's
// input and output do nothing otherwise.
bool remote_caller_on()
{
    const RUNSTATE& rs = run_state();
    return rs.runopts.activity > ACT_CONNECT && !(rs.session.mode & MODE_LOCAL);
}

bool user_on() { return run_state().session.record_index != NO_USER_INDEX; }

void toggle_mode(uint16_t bits) { run_state().session.mode ^= bits; }

// Works on the seconds already used today, not on a limit. With 1000 used, giving time leaves 700;
// with 200 used it leaves 0, as the comparison keeps the unsigned value from wrapping. Taking time
// adds 300.
void adjust_time(bool more)
{
    if (!user_on()) return;
    USERREC& u = run_state().session.user;
    // Given time lowers the seconds used today, which never go below zero.
    if (more)
        u.time_today = u.time_today > TIME_STEP_SECONDS ? u.time_today - TIME_STEP_SECONDS : 0;
    else
        u.time_today += TIME_STEP_SECONDS;
    save_user(1);
}

void switch_caller_io(uint16_t bits)
{
    if (!remote_caller_on()) return;
    SESSION& s = run_state().session;
    // With both bits the output bit alone decides, so the two always end up equal. If input was
    // off and output on, both go off, where a plain XOR would only have swapped them. A single bit
    // is simply flipped below.
    if (bits == (MODE_CALLER_INPUT | MODE_CALLER_OUTPUT)) {
        if (s.mode & MODE_CALLER_OUTPUT)
            s.mode &= uint16_t(~bits);
        else
            s.mode |= bits;
        return;
    }
    s.mode ^= bits;
}

void toggle_sysop_level()
{
    if (!user_on()) return;
    USERREC& u = run_state().session.user;
    // Only the online level changes; the actual level is kept as the value to return to. A user
    // whose actual level is 255 therefore stays at 255.
    u.online_sl = u.online_sl == SYSOP_LEVEL ? u.actual_sl : SYSOP_LEVEL;
    // The limits are read again because the level has just changed.
    read_limits();
}

// ---- one-line windows --------------------------------------------------------

int slot_window(int slot) { return console_windows[slot]; }

int capture_named(const char* name)
{
    open_capture(name);
    // The key that opened the name window drew the status line before a name was confirmed, so it
    // is drawn again now that the capture may be running.
    draw_status_line();
    return EVT_NONE;
}

int hangup_with(const char* text)
{
    logoff_sysop_hangup(text);
    // Zero instead of EVT_NONE ends the current wait, as in chat_key().
    return 0;
}

// line_window_key() reads the field into a buffer of LINE_WINDOW_FIELD_MAX + 1 bytes, so a wider
// field would overrun it. The capture field uses the full 76.
static_assert(CAPTURE_FIELD_WIDTH <= LINE_WINDOW_FIELD_MAX && HANGUP_FIELD_WIDTH <= LINE_WINDOW_FIELD_MAX);
constexpr LINEWINDOW CAPTURE_WINDOW = {SLOT_CAPTURE, CAPTURE_FIELD_COLUMN, CAPTURE_FIELD_WIDTH, capture_named};
constexpr LINEWINDOW HANGUP_WINDOW = {SLOT_HANGUP, HANGUP_FIELD_COLUMN, HANGUP_FIELD_WIDTH, hangup_with};

// A window handler receives nothing but the key, so each window has its own small function that
// adds its description.
int capture_window_key(int key) { return line_window_key(CAPTURE_WINDOW, key); }
int hangup_window_key(int key) { return line_window_key(HANGUP_WINDOW, key); }

void toggle_capture()
{
    // One key both starts and stops the capture: a running one is closed without asking for a
    // name.
    if (capture_file) {
        close_capture();
        return;
    }
    if (slot_window(SLOT_CAPTURE) >= 0) return;
    char proposed[24];
    // Proposes the current time in hexadecimal as the file name: 1700000000 becomes 6553f100.log.
    // The sysop may edit it, and open_capture() turns it into capitals.
    std::snprintf(proposed, sizeof proposed, "%lx.log", static_cast<unsigned long>(host_now()));
    open_line_window(SLOT_CAPTURE, 0, CAPTURE_FRAME, "FN:", proposed, CAPTURE_FIELD_COLUMN, CAPTURE_FIELD_WIDTH,
                     capture_window_key);
}

void hangup_window()
{
    // A second press while the window is open is ignored, because opening another would overwrite
    // the slot and lose the first window's id.
    if (slot_window(SLOT_HANGUP) >= 0) return;
    char text[sizeof run_state().config.hangup_message + 1];
    get_text_field(text, sizeof text, run_state().config.hangup_message);
    open_line_window(SLOT_HANGUP, screen_rows() / 2, HANGUP_FRAME, "Enter String:", text, HANGUP_FIELD_COLUMN,
                     HANGUP_FIELD_WIDTH, hangup_window_key);
}

// ---- hot keys and the shell ---------------------------------------------------

int run_for_sysop(const char* command, int flags)
{
    // Decided once before the command runs, so that the two prompts come as a pair even if the
    // activity changes meanwhile.
    bool caller = run_state().runopts.activity > ACT_CONNECT;
    if (caller) print_prompt(PROMPT_SHELLED_TO_DOS);
    int r = program_runner().run_command(command, flags);
    if (caller) print_prompt(PROMPT_RETURNED_FROM_DOS);
    return r;
}

// Swapped out (F2) the shell runs as any command; resident (Alt-J) with the
// command code that keeps the node in memory.
void shell_to_dos(bool resident)
{
    // COMSPEC when set, else /bin/sh, as for every command line the sysop
    // wrote.
    const char* shell = get_command_shell();
    if (!resident) {
        run_for_sysop(shell, RUN_SWAPPED);
        return;
    }
    char command[512];
    // The doubled percent sign puts a literal %M behind the shell's name, as in "/bin/sh %M". That
    // code is the only difference from the F2 case, as the flags are the same.
    int n = std::snprintf(command, sizeof command, "%s %%M", shell);
    // A command that does not fit the buffer is not run at all, rather than run cut short.
    if (n < 0 || size_t(n) >= sizeof command) return;
    run_for_sysop(command, RUN_SWAPPED);
}

// The validation section of newuser.ctl applied to the caller on line.
void validate_user_on()
{
    if (!user_on()) return;
    validate_caller(1);
    // The limits are read again so that the session follows what the validation set.
    read_limits();
}

// Maps the keys to the index in the configured hot keys: F6 and F7 give 0 and 1, with Shift 2 and
// 3, with Ctrl 4 and 5, with Alt 6 and 7. Ctrl-F7, for instance, has i = 1 and gives 5. Other keys
// give -1.
int hotkey_for(int key)
{
    for (int n = 6; n <= 7; ++n) {
        int i = n - 6;
        if (key == bios_key_f(n)) return i;
        if (key == bios_key_shift_f(n)) return 2 + i;
        if (key == bios_key_ctrl_f(n)) return 4 + i;
        if (key == bios_key_alt_f(n)) return 6 + i;
    }
    return -1;
}

// In the chat room both keys open the broadcast window. Elsewhere F10 passes 0 and Shift-F10
// passes 1 to the chat provider, and a key it declines is returned as unhandled.
int chat_key(int key)
{
    if (run_state().runopts.activity == ACT_CHAT_ROOM)
        return sysop_broadcast_window(EVT_INIT) == EVT_NONE ? EVT_NONE : key;
    int16_t line_chat = key == bios_key_f(10) ? 0 : 1;
    if (!caller_extras().sysop_chat_key(line_chat)) return key;
    return 0;  // the wait ends, so a chat loop sees its end
}

}  // namespace

// Expands caret notation into control characters: ^M or ^m becomes 77 - 64 = 13, and ^^ a single
// caret. A lone caret at the end is dropped. The output is cut to fit and always terminated, so
// size must be at least 1.
void hotkey_keystrokes(const char* text, char* out, size_t size)
{
    size_t n = 0;
    for (size_t i = 0; text[i] && n + 1 < size; ++i) {
        char c = text[i];
        if (c == '^') {
            char next = text[i + 1];
            if (!next) break;
            ++i;
            c = next == '^' ? '^' : char(std::toupper(static_cast<unsigned char>(next)) - 64);
        }
        out[n++] = c;
    }
    out[n] = '\0';
}

void run_hotkey(int n)
{
    if (n < 0 || n >= SYSOP_HOTKEYS) return;
    char text[sizeof run_state().config.sysop_hotkeys[0] + 1];
    get_text_field(text, sizeof text, run_state().config.sysop_hotkeys[n]);
    if (!text[0]) return;
    // A leading backslash marks text to be typed rather than a command: \G^M puts G and a carriage
    // return into the type-ahead buffer, replacing what was there. Without it the text is run as a
    // command.
    if (text[0] == '\\') {
        hotkey_keystrokes(text + 1, type_ahead, sizeof type_ahead);
        return;
    }
    run_for_sysop(text, 0);
}

namespace {

// The capture goes through a pipe to the printer's command.
bool capture_piped = false;

// LPT1 to LPT9 and PRN: the printer, which the host names with
// VLNR_PRINTER: "|command" (lp, for instance) fed through a pipe, or a
// host file that each capture is added to.
bool is_printer_name(const char* name)
{
    size_t len = std::strlen(name);
    // The length is tested first, so name[3] is only looked at when it exists. The comparison is
    // in capitals, which open_capture() has already made of the name.
    return (len == 4 && std::strncmp(name, "LPT", 3) == 0 && name[3] >= '1' && name[3] <= '9') ||
           std::strcmp(name, "PRN") == 0;
}

FILE* open_printer()
{
    const char* setting = std::getenv("VLNR_PRINTER");
    if (!setting || !*setting) {
        log_error("The capture to the printer needs VLNR_PRINTER (a file, or |command)");
        return nullptr;
    }
    // The text behind the bar is run as a command that reads the capture on its standard input.
    // The flag is set only when the pipe opened, since close_capture() chooses its closing call by
    // it.
    if (setting[0] == '|') {
        FILE* pipe = popen(setting + 1, "w");
        if (!pipe) log_error("The printer command \"%s\" could not be started", setting + 1);
        capture_piped = pipe != nullptr;
        return pipe;
    }
    // The printer file is opened for appending, so earlier captures stay in it, unlike a named
    // capture file, which is opened with "wb".
    FILE* f = std::fopen(setting, "ab");
    if (!f) log_file_error(setting, errno);
    return f;
}

}  // namespace

// Opens the capture under the given name and answers 0, also when one is already running, in which
// case the new name is ignored. An empty name or a failed open gives -1 and leaves capture_file
// null.
int open_capture(const char* given)
{
    if (capture_file) return 0;
    char name[CAPTURE_FIELD_WIDTH + 1];
    size_t n = 0;
    for (const char* p = given; *p && n + 1 < sizeof name; ++p)
        name[n++] = char(std::toupper(static_cast<unsigned char>(*p)));
    name[n] = '\0';
    const char* start = name;
    bool no_escapes = false;
    // A leading asterisk is not part of the name; it asks for a capture without escape sequences.
    if (*start == '*') {
        no_escapes = true;
        ++start;
    }
    size_t len = std::strlen(start);
    // Drops one trailing colon, so a device may be written either way. For "*LPT1:" start is one
    // past name and len is 5, so the terminator goes to name[1 + 4] and "LPT1" remains.
    if (len > 0 && start[len - 1] == ':') name[start - name + --len] = '\0';
    if (!*start) return -1;
    bool printer = is_printer_name(start);
    capture_piped = false;
    // Any other name is a DOS path: C:\BBS\CALL.CAP is the file the drive
    // mapping makes of it, a bare name one in the current directory.
    FILE* f = printer ? open_printer() : shared_open(start, "wb");
    if (!f) {
        // open_printer() has already logged its own reason. For other files ENOENT stands in when
        // errno holds nothing.
        if (!printer) log_file_error(start, errno ? errno : ENOENT);
        return -1;
    }
    capture_file = f;
    // The output flags are touched only once the file is open, so a failed attempt leaves them as
    // they were.
    if (no_escapes) out_state.flags |= OUTF_CAPTURE_NO_ESC;
    if (printer) out_state.flags |= OUTF_CAPTURE_NO_ESC | OUTF_CLS_AS_LF;
    return 0;
}

void close_capture()
{
    if (!capture_file) return;
    // A stream from popen must be closed with pclose, which also waits for the printer command to
    // finish.
    if (capture_piped)
        pclose(capture_file);
    else
        std::fclose(capture_file);
    capture_file = nullptr;
    capture_piped = false;
}

int sysop_shell_command(MENUCMD*)
{
    // The test is on the session's local mode, not on the user's level. A remote caller gets a
    // message and a log entry, and the command still counts as done.
    if (!(run_state().session.mode & MODE_LOCAL)) {
        out_printf("\nThe DOS shell is only for the sysop at the node's own console.\n");
        log_caller("Refused the DOS shell to a remote caller");
        return FEATURE_DONE;
    }
    shell_to_dos(false);
    return FEATURE_DONE;
}

// Returns the key unchanged when it is not a window key; handle_sysop_key() relies on that to go
// on with its own table.
int handle_window_key(int key)
{
    WINDOW* active = win_find(win_active_id());
    // While a window is being arranged it gets every key, before any other meaning is tried.
    if (active && (active->flags & WINF_ARRANGE)) return win_arrange_key(key);
    if (key == EVT_CLICK) {
        if (!active) return key;
        char c[2] = {};
        win_read_row(active, active->cur_x, 1, c);
        // A click acts as if the character under the window's cursor had been typed, so clicking
        // on a G returns G. The unsigned cast keeps characters above 127 from turning negative.
        return static_cast<unsigned char>(c[0]);
    }
    for (int d = 1; d <= 9; ++d) {
        if (key != bios_alt_key(uint8_t('0' + d))) continue;
        // Alt-1 to Alt-9 select the console window in the slot of that number. The key is used up
        // even when that slot is empty.
        if (d < CONSOLE_WINDOW_SLOTS && console_windows[d] >= 0) win_select(console_windows[d]);
        return EVT_NONE;
    }
    if (key == bios_alt_key('0')) {
        win_select(term_window_id());
        // The terminal is always selected, but raised above the other windows only while no
        // session is active.
        if (run_state().runopts.activity <= ACT_WAITING) win_raise(term_window_id());
        return EVT_NONE;
    }
    if (key == bios_alt_key('-')) {
        arrange_console_panels();
        layout_console_panels();
        return EVT_NONE;
    }
    if (key == bios_alt_key('w') && active) {
        win_raise(active->id);
        win_move(active->id, 0, 0, screen_columns(), screen_rows());
        return EVT_NONE;
    }
    if (key == bios_alt_key('s') && active) {
        win_raise(active->id);
        // From now on the test at the top of this function sends the keys to win_arrange_key().
        active->flags |= WINF_ARRANGE;
        win_redraw();
        return EVT_NONE;
    }
    return key;
}

int handle_sysop_key(int key)
{
    int r = handle_window_key(key);
    // Stops when the window handling used or translated the key. Plain characters below the
    // extended range also go back, to be treated as ordinary input.
    if (r != key || key < BIOS_KEY_EXTENDED) return r;
    int result = EVT_NONE;
    int hotkey = hotkey_for(key);
    if (hotkey >= 0) {
        run_hotkey(hotkey);
        // When the hot key filled the type-ahead buffer, 0 ends the wait so that the waiting input
        // can be read.
        result = type_ahead[0] ? 0 : EVT_NONE;
    } else if (key == bios_key_f(10) || key == bios_key_shift_f(10)) {
        // The chat keys return their own answer and so skip the redraw of the status line below.
        return chat_key(key);
    } else if (key == bios_key_f(1)) {
        user_editor_handler(EVT_INIT);
    } else if (key == bios_key_f(2)) {
        shell_to_dos(false);
    } else if (key == bios_alt_key('j')) {
        shell_to_dos(true);
    } else if (key == bios_key_f(3)) {
        adjust_time(true);
    } else if (key == bios_key_shift_f(3)) {
        adjust_time(false);
    } else if (key == bios_key_f(4)) {
        switch_caller_io(MODE_CALLER_INPUT | MODE_CALLER_OUTPUT);
    } else if (key == bios_key_shift_f(4)) {
        switch_caller_io(MODE_CALLER_INPUT);
    } else if (key == bios_key_alt_f(4)) {
        switch_caller_io(MODE_CALLER_OUTPUT);
    } else if (key == bios_key_f(5)) {
        hangup_window();
    } else if (key == bios_key_shift_f(5)) {
        // Hangs up at once with an empty text, without the window F5 opens. The wait ends even
        // when no session was active.
        if (run_state().runopts.activity > ACT_CONNECT) logoff_sysop_hangup("");
        result = 0;
    } else if (key == bios_key_f(8)) {
        chat_avail_window();
    } else if (key == bios_key_shift_f(8)) {
        toggle_mode(MODE_SYSOP_NEXT);
    } else if (key == bios_key_ctrl_f(8)) {
        toggle_mode(MODE_QUIT_AFTER_CALL);
    } else if (key == bios_key_shift_f(1)) {
        toggle_sysop_level();
    } else if (key == bios_key_ctrl_f(1)) {
        validate_user_on();
    } else if (key == BIOS_KEY_SHIFT_TAB) {
        show_session_debug();
    } else if (key == bios_alt_key('m')) {
        show_memory_debug();
    } else if (key == bios_alt_key('p')) {
        reload_prompts();
    } else if (key == bios_alt_key('o')) {
        toggle_capture();
    } else if (key == bios_alt_key('t')) {
        edit_logon_sacs();
    } else if (key == bios_alt_key('h')) {
        show_key_help(EVT_INIT);
    } else if (key == bios_alt_key('f')) {
        file_viewer(EVT_INIT);
    } else if (key == bios_alt_key('b')) {
        toggle_blink();
    } else {
        // An unknown key goes back untouched and without a redraw, so that the caller can still
        // use it.
        return key;
    }
    draw_status_line();
    return result;
}
