/*
 * Drives a full-screen form of seven screens for editing the board's configuration record, from
 * tables that tie each label to a field's place, kind and range in CONFIG. run_config_editor
 * copies the record into base and work. The screens change work alone, and base stays as the
 * reference for the save. run_screen hands each screen to a loop that waits for a key, moves the
 * selection or edits a value, and returns a negative code for paging or leaving. On a confirmed
 * save, base, work and the field spans go to save_config_changes, with clamp_config as the range
 * check, and the merged record then becomes the node's own copy.
 */
#include "session/editors/config_editor.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "layouts/text_field.h"
#include "platform/fields/fields.h"
#include "platform/fileio/activity.h"
#include "platform/input/bios_keyboard.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "session/checks/install_checks.h"
#include "session/dispatch/dispatch.h"
#include "session/paths/program_exit.h"
#include "session/paths/session_util.h"
#include "session/startup/run_options.h"
#include "store/logs/logs.h"
#include "store/paths/paths.h"
#include "store/records/config_file.h"
#include "store/records/runstate.h"

namespace {

// The kind picks the branch in value_text, edit_field_value and config_spans. A new kind needs a
// case in value_text to be shown, and falls to edit_number and to a whole-field span unless it
// gets its own case there.
enum FIELDKIND : uint8_t {
    K_TEXT,        // plain text
    K_PROGRAM,     // text naming a program or a command line
    K_PASSWORD,    // text shown only as set or not
    K_PATH,        // a directory, checked and made
    K_INT,         // signed number
    K_UINT,        // unsigned number
    K_ULONG_TEXT,  // u32 typed as text
    K_BAUD,        // u32 rate, at most 115200
    K_PORT,        // u16 shown and typed 1-based
    K_FLAG,        // bit of flags
    K_FLAG2,       // bit of flags2
    K_DISPLAY_PW,  // bit of display_passwords
    K_CLOSED,      // flags bit shown Closed/Open
    K_CHAR,        // one character
    K_FIDO,        // the four address numbers
    K_UPPER_TEXT,  // text upper-cased after editing
};

// One line of a form. The offset and size let one set of functions reach any field of CONFIG
// without knowing its name, so they must describe the real member; the macros below take them from
// the struct itself.
struct CFGFIELD {
    const char* label;
    FIELDKIND kind;
    uint16_t offset;
    uint16_t size;   // bytes of the field
    uint16_t chars;  // characters the editor takes
    uint16_t shown;  // characters shown, 0 = all
    // For number kinds this is the lowest value allowed. For the bit kinds it is the mask of the
    // bit instead, and max is unused, so code that treats min as a range must rule those kinds out
    // first.
    long min;
    long max;
};

// n is the number of characters the editor takes, without the terminator; the size in bytes comes
// from the member, so the two may differ.
#define TEXT(label, m, n)                                                                                              \
    {                                                                                                                  \
        label, K_TEXT, offsetof(CONFIG, m), sizeof(CONFIG::m), n, 0, 0, 0                                              \
    }
// As TEXT, but the form shows just the first cut characters. The editor still works on the whole
// text.
#define TEXTCUT(label, m, n, cut)                                                                                      \
    {                                                                                                                  \
        label, K_TEXT, offsetof(CONFIG, m), sizeof(CONFIG::m), n, cut, 0, 0                                            \
    }
#define PROGRAM(label, m, n)                                                                                           \
    {                                                                                                                  \
        label, K_PROGRAM, offsetof(CONFIG, m), sizeof(CONFIG::m), n, 50, 0, 0                                          \
    }
// 63 characters and a terminator fill the 64-byte buffer of edit_path. 51 is the width left from
// the value column: 79 - 28.
#define PATH(label, m)                                                                                                 \
    {                                                                                                                  \
        label, K_PATH, offsetof(CONFIG, m), sizeof(CONFIG::m), 63, 51, 0, 0                                            \
    }
// lo and hi are given as the sysop types them. For K_PORT that is one more than what is stored;
// stored_range converts.
#define NUM(label, kind, m, lo, hi)                                                                                    \
    {                                                                                                                  \
        label, kind, offsetof(CONFIG, m), sizeof(CONFIG::m), 0, 0, lo, hi                                              \
    }
// The mask travels in min, while offset and size stay 0. A bit field must therefore never be read
// or written through at(), which would give the first byte of the record.
#define BIT(label, kind, bit)                                                                                          \
    {                                                                                                                  \
        label, kind, 0, 0, 0, 0, bit, 0                                                                                \
    }

// Sizes of single array elements, from which HOTKEY, INIT and PASSWORD work out the offset of
// element n.
constexpr uint16_t HOTKEY_SIZE = sizeof(CONFIG::sysop_hotkeys[0]);
constexpr uint16_t INIT_SIZE = sizeof(CONFIG::modem_init[0]);
constexpr uint16_t PASSWORD_SIZE = sizeof(CONFIG::passwords[0]);

// n counts from 1 as in the label: HOTKEY(3) lies 2 * HOTKEY_SIZE bytes after the start of
// sysop_hotkeys. n must be a plain literal, since it also becomes part of the label text.
#define HOTKEY(n)                                                                                                      \
    {                                                                                                                  \
        "Sysop hot-key " #n, K_PROGRAM, uint16_t(offsetof(CONFIG, sysop_hotkeys) + (n - 1) * HOTKEY_SIZE),             \
            HOTKEY_SIZE, 80, 50, 0, 0                                                                                  \
    }
#define INIT(n)                                                                                                        \
    {                                                                                                                  \
        "Init " #n, K_TEXT, uint16_t(offsetof(CONFIG, modem_init) + (n - 1) * INIT_SIZE), INIT_SIZE, 43, 25, 0, 0      \
    }
#define PASSWORD(n)                                                                                                    \
    {                                                                                                                  \
        "Password " #n, K_PASSWORD, uint16_t(offsetof(CONFIG, passwords) + (n - 1) * PASSWORD_SIZE), PASSWORD_SIZE,    \
            15, 0, 0, 0                                                                                                \
    }

// Entry n is drawn on row n + 1, so the 21 entries take rows 1 to 21. More than 22 would run into
// the message row, 23. The order here is the order on the screen.
const CFGFIELD PATHS[] = {
    TEXT("Sysop name", sysop_name, 35),
    PATH("Message base path", msgbase_dir),
    PATH("Menu screens path", screens_dir),
    PATH("File base path", filebase_dir),
    PATH("System path", system_dir),
    PATH("Temporary directory", temp_dir),
    PATH("Nodelist directory", nodelist_dir),
    HOTKEY(1),
    HOTKEY(2),
    HOTKEY(3),
    HOTKEY(4),
    HOTKEY(5),
    HOTKEY(6),
    HOTKEY(7),
    HOTKEY(8),
    PROGRAM("Terminal Program", terminal_program, 80),
    PATH("Node Directory", node_dir),
    NUM("Min disk free", K_INT, min_disk_free, 0, 32767),
    NUM("Screen Blank time", K_INT, screen_blank, 0, 32767),
    PATH("File Attach Directory", attach_dir),
    PATH("Page Sound Directory", page_sound_dir),
};

// A lower limit of -1 does more than admit -1: read_number takes a field as signed when its min is
// below 0.
const CFGFIELD SYSTEM[] = {
    BIT("System open or closed", K_CLOSED, CFGF_SYSTEM_CLOSED),
    {"Hidden input character", K_CHAR, offsetof(CONFIG, hidden_char), 1, 1, 0, 0, 0},
    BIT("View PW entry locally", K_FLAG, CFGF_VIEW_PW_LOCALLY),
    TEXTCUT("Cosysop SACS", cosysop_sacs, 81, 50),
    NUM("Input time out (mins)", K_INT, input_timeout, 0, 255),
    TEXT("Sysop hangup message", hangup_message, 50),
    BIT("Use HD park utility", K_FLAG, CFGF_HD_PARK),
    TEXT("Name of the board", board_name, 51),
    BIT("Sysop AutoLogin", K_FLAG, CFGF_SYSOP_AUTOLOGIN),
    BIT("Allow Aliases", K_FLAG, CFGF_ALLOW_ALIASES),
    NUM("Maximum time in time bank", K_ULONG_TEXT, max_time_bank, 0, 0xFFFFFFFFL),
    TEXTCUT("Message upload SACS", msg_upload_sacs, 80, 50),
    BIT("Disable Remote sysop", K_FLAG, CFGF_NO_REMOTE_SYSOP),
    NUM("Password tries", K_INT, password_tries, 0, 32767),
    NUM("Feedback invalid password", K_INT, feedback_pw_area, -1, 999),
    NUM("Invalid password area", K_INT, invalid_pw_area, -1, 999),
    NUM("Change password days", K_INT, change_pw_days, 0, 32767),
    BIT("Exclude Local Logins", K_FLAG2, CFGF2_EXCLUDE_LOCAL),
    BIT("OCC disable in msgs", K_FLAG, CFGF_NO_CODES_IN_MSGS),
    BIT("Enable Text Shells", K_FLAG, CFGF_TEXT_SHELLS),
    {"WFC Drives", K_UPPER_TEXT, offsetof(CONFIG, wfc_drives), sizeof(CONFIG::wfc_drives), 9, 0, 0, 0},
};

// Two columns: even fields on the left, odd ones on the right.
const CFGFIELD MODEM[] = {
    INIT(1),
    NUM("Port", K_PORT, port, 1, 8),
    INIT(2),
    NUM("Baud Rate", K_BAUD, baud_rate, 0, 115200),
    INIT(3),
    BIT("CTS/RTS", K_FLAG, CFGF_CTS_RTS),
    TEXTCUT("Hang Up", hangup_cmd, 30, 25),
    BIT("Force Intrnl", K_FLAG, CFGF_FORCE_INTERNAL),
    TEXTCUT("Off Hook", offhook_cmd, 30, 25),
    BIT("Dec. Compare", K_FLAG, CFGF_DEC_COMPARE),
    TEXTCUT("Answer", answer_cmd, 30, 25),
    BIT("Locked Port", K_FLAG2, CFGF2_LOCKED_PORT),
    TEXTCUT("OK result", ok_result, 30, 25),
    BIT("Pass LR", K_FLAG, CFGF_PASS_LOCKED_RATE),
    TEXTCUT("Reset", reset_cmd, 30, 25),
    NUM("Conn. Delay", K_UINT, conn_delay, 0, 65535),
    TEXTCUT("Ring", ring_result, 29, 25),
    NUM("Conn. Time", K_UINT, conn_time, 0, 65535),
    NUM("Init Delay", K_UINT, init_delay, 0, 65535),
    BIT("Diag. Enable", K_FLAG2, CFGF2_MODEM_DIAG),
    NUM("Reinit Time", K_INT, reinit_time, 0, 32767),
    BIT("Local O.H.", K_FLAG2, CFGF2_LOCAL_OFFHOOK),
    NUM("Recv Size", K_INT, recv_size, 32, 30000),
    NUM("Tran Size", K_INT, tran_size, 32, 30000),
    TEXT("ARQ string", arq_string, 9),
    BIT("Lock No ARQ", K_FLAG2, CFGF2_LOCK_NO_ARQ),
};

// The error level reaches from -256 to 255, which does not fit a byte, so edit_number edits it as
// a word.
const CFGFIELD FIDO[] = {
    TEXT("Origin Line", origin_line, 50),
    {"FidoNet Address", K_FIDO, offsetof(CONFIG, fido_address), sizeof(CONFIG::fido_address), 50, 0, 0, 0},
    BIT("Strip IFNA kludge lines", K_FLAG, CFGF_STRIP_KLUDGES),
    BIT("Strip Seen by lines", K_FLAG, CFGF_STRIP_SEENBY),
    TEXT("Quote String", quote_string, 13),
    TEXTCUT("Reply Header", reply_header, 59, 50),
    BIT("Save default areas", K_FLAG, CFGF_SAVE_DEFAULT_AREAS),
    NUM("Bidirectional Upload Area", K_INT, bidir_upload_area, -1, 999),
    BIT("Check All Areas", K_FLAG2, CFGF2_CHECK_ALL_AREAS),
    PROGRAM("Virus Scanner", virus_scanner, 81),
    NUM("Virus Scanner Errorlevel", K_INT, virus_errorlevel, -256, 255),
};

// Each display bit belongs to the password of the same number: bit 0x01 to password 1, up to 0x08
// for password 4.
const CFGFIELD CONSOLE[] = {
    PASSWORD(1),
    PASSWORD(2),
    PASSWORD(3),
    PASSWORD(4),
    BIT("Display Password 1", K_DISPLAY_PW, 0x01),
    BIT("Display Password 2", K_DISPLAY_PW, 0x02),
    BIT("Display Password 3", K_DISPLAY_PW, 0x04),
    BIT("Display Password 4", K_DISPLAY_PW, 0x08),
    NUM("BBS Password", K_UINT, bbs_password, 0, 4),
    BIT("Detect Terminal Type", K_FLAG2, CFGF2_DETECT_TERMINAL),
    NUM("Event warning", K_UINT, event_warning, 0, 65535),
    TEXT("Sysop Chat Bar", sysop_chat_bar, 5),
    TEXT("User Chat Bar", user_chat_bar, 5),
    NUM("Video Mode", K_INT, video_mode, -1, 255),
};

#undef TEXT
#undef TEXTCUT
#undef PROGRAM
#undef PATH
#undef NUM
#undef BIT
#undef HOTKEY
#undef INIT
#undef PASSWORD

// Takes the table by reference, so the compiler deduces its length; a plain pointer would not
// compile instead of giving a wrong count.
template <size_t N>
constexpr size_t count_of(const CFGFIELD (&)[N])
{
    return N;
}

constexpr int SCREEN_COUNT = 7;
// The numbers give the order in which PgDn walks the screens. They are not indexes into
// FIELD_SCREENS, which leaves out the connect table and the colors; run_screen maps one to the
// other.
constexpr int SCREEN_PATHS = 0, SCREEN_SYSTEM = 1, SCREEN_MODEM = 2, SCREEN_CONNECT = 3, SCREEN_FIDO = 4,
              SCREEN_COLORS = 5, SCREEN_CONSOLE = 6;
// What a screen loop returns to run_config_editor. The two GO codes change the screen, and the two
// LEAVE codes end the form without or with saving.
constexpr int GO_PREVIOUS = -1, GO_NEXT = -2, LEAVE = -3, LEAVE_SAVING = -4, REDRAW = -5;

constexpr int VALUE_COLUMN = 28;
constexpr int FOOTER_ROW = 24;
constexpr int MESSAGE_ROW = 23;
constexpr uint32_t MAX_RATE = 115200;
// Each table entry gives two stops for the cursor, its rate and its text.
constexpr int CONNECT_POSITIONS = CONNECT_TABLE_ROWS * 2;

// Why the form for a missing configuration opened, shown under its first
// screen until the sysop leaves it.
const char* notice = nullptr;

// ---- the values ----------------------------------------------------------------

uint8_t* at(CONFIG& cfg, const CFGFIELD& f) { return reinterpret_cast<uint8_t*>(&cfg) + f.offset; }

// Tells apart the kinds whose min and max really are a range. clamp_config relies on it to keep
// masks and text fields out of the clamping.
bool is_number(const CFGFIELD& f)
{
    return f.kind == K_INT || f.kind == K_UINT || f.kind == K_ULONG_TEXT || f.kind == K_BAUD || f.kind == K_PORT;
}

// Reads 1, 2 or 4 bytes by the size of the field. The sign follows from the range: the two bytes
// FF FF read as -1 in "Feedback invalid password" (min -1), but as 65535 in "Conn. Delay" (min 0).
long read_number(CONFIG& cfg, const CFGFIELD& f)
{
    const uint8_t* p = at(cfg, f);
    if (f.size == 1) return f.kind == K_INT && f.min < 0 ? long(int8_t(*p)) : long(*p);
    if (f.size == 2) {
        uint16_t v;
        // Copied bytewise, because the offset of a field need not suit the alignment of a
        // uint16_t.
        std::memcpy(&v, p, 2);
        return f.min < 0 ? long(int16_t(v)) : long(v);
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return long(v);
}

// Keeps the low bytes of value without a range check, so callers must bring it into range first. A
// -1 in a two-byte field is stored as FF FF, which read_number turns back into -1 when min is
// below 0.
void write_number(CONFIG& cfg, const CFGFIELD& f, long value)
{
    uint8_t* p = at(cfg, f);
    if (f.size == 1) {
        *p = uint8_t(value);
    } else if (f.size == 2) {
        uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
    } else {
        uint32_t v = uint32_t(value);
        std::memcpy(p, &v, 4);
    }
}

// The stored range of a number (the port is kept 0-based).
void stored_range(const CFGFIELD& f, long& lo, long& hi)
{
    // Ports 1 to 8 on the form are 0 to 7 in the record. The other kinds store what is typed.
    lo = f.kind == K_PORT ? f.min - 1 : f.min;
    hi = f.kind == K_PORT ? f.max - 1 : f.max;
}

// f.min is the mask here. K_FLAG and K_CLOSED both end at the last line, as they differ only in
// the words shown.
bool bit_set(const CONFIG& cfg, const CFGFIELD& f)
{
    if (f.kind == K_FLAG2) return (cfg.flags2 & f.min) != 0;
    if (f.kind == K_DISPLAY_PW) return (cfg.display_passwords & f.min) != 0;
    return (cfg.flags & f.min) != 0;
}

// Exclusive or changes the one bit of the mask and leaves its neighbours, which belong to other
// fields, as they are. It must pick the same member as bit_set.
void flip_bit(CONFIG& cfg, const CFGFIELD& f)
{
    if (f.kind == K_FLAG2)
        cfg.flags2 ^= uint8_t(f.min);
    else if (f.kind == K_DISPLAY_PW)
        cfg.display_passwords ^= uint8_t(f.min);
    else
        cfg.flags ^= uint16_t(f.min);
}

struct SCREENFIELDS {
    const CFGFIELD* fields;
    size_t count;
};

// The screens built from field tables. Besides run_screen, clamp_config and config_spans walk this
// list, so a field in one of these tables is also range-checked and given a span for the save.
const SCREENFIELDS FIELD_SCREENS[] = {{PATHS, count_of(PATHS)},
                                      {SYSTEM, count_of(SYSTEM)},
                                      {MODEM, count_of(MODEM)},
                                      {FIDO, count_of(FIDO)},
                                      {CONSOLE, count_of(CONSOLE)}};

// ---- showing -------------------------------------------------------------------

// The text of a field as the form shows it, cut to at most width.
void value_text(CONFIG& cfg, const CFGFIELD& f, char* out, size_t size)
{
    // For bit kinds this points at the start of the record, as their offset is 0; their cases
    // below do not use it.
    const char* raw = reinterpret_cast<const char*>(at(cfg, f));
    switch (f.kind) {
    case K_TEXT:
    case K_PROGRAM:
    case K_PATH:
    case K_UPPER_TEXT: {
        char text[256];
        get_text_field(text, sizeof text, raw, f.size);
        // A cut of 0 means no cut: the precision is then the size of the buffer, which the text
        // cannot exceed.
        int cut = f.shown ? f.shown : int(sizeof text);
        std::snprintf(out, size, "%.*s", cut, text);
        return;
    }
    // Only the first byte is looked at, so the password itself does not reach the screen.
    case K_PASSWORD: std::snprintf(out, size, "%s", raw[0] ? "(set)" : "(none)"); return;
    case K_CHAR: std::snprintf(out, size, "%c", cfg.hidden_char ? cfg.hidden_char : ' '); return;
    case K_FIDO:
        std::snprintf(out, size, "%d:%d/%d.%d", cfg.fido_address[0], cfg.fido_address[1], cfg.fido_address[2],
                      cfg.fido_address[3]);
        return;
    // "Open" is padded to the six characters of "Closed", and "No" below to the three of "Yes", so
    // the shorter word covers the longer one when drawn over it.
    case K_CLOSED: std::snprintf(out, size, "%s", bit_set(cfg, f) ? "Closed" : "Open  "); return;
    case K_FLAG:
    case K_FLAG2:
    case K_DISPLAY_PW: std::snprintf(out, size, "%s", bit_set(cfg, f) ? "Yes" : "No "); return;
    // Shown one higher than stored: a stored 0 appears as port 1.
    case K_PORT: std::snprintf(out, size, "%-3ld", read_number(cfg, f) + 1); return;
    case K_INT:
    case K_UINT:
    case K_ULONG_TEXT:
    case K_BAUD: std::snprintf(out, size, "%ld", read_number(cfg, f)); return;
    }
}

struct PLACE {
    int label_column;
    int value_column;
    int row;
};

// Maps a field index to its spot on the screen. On the modem screen two fields share a row: index
// 7 is odd, so it goes right, to columns 40 and 53 on row 7 / 2 + 3 = 6. On the other screens
// index 7 is simply row 8.
PLACE place_of(int screen, size_t n)
{
    if (screen == SCREEN_MODEM) {
        bool right = n % 2 == 1;
        return {right ? 40 : 1, right ? 53 : 14, int(n / 2 + 3)};
    }
    return {1, VALUE_COLUMN, int(n + 1)};
}

void show_value(CONFIG& cfg, int screen, const CFGFIELD& f, size_t n)
{
    PLACE p = place_of(screen, n);
    char text[256];
    value_text(cfg, f, text, sizeof text);
    goto_xy(unsigned(p.value_column), unsigned(p.row));
    set_color(COLOR_EDITOR_DATA);
    // The left modem column is padded to 25 characters to cover an older, longer value. Clearing
    // to the end of the line, as done below, would wipe the right column of the same row.
    if (screen == SCREEN_MODEM && p.value_column < 40) {
        out_printf("%-25.25s", text);
        return;
    }
    clear_eol();
    out_printf("%s", text);
}

// An empty text just clears the row. The text goes through "%s", so a percent sign in it is not
// taken as a format.
void show_message(int row, const char* text)
{
    goto_xy(1, unsigned(row));
    clear_eol();
    if (text[0]) out_printf("%s", text);
}

// Also puts the key help back after edit_path has used the same row for its error message.
void footer()
{
    goto_xy(1, FOOTER_ROW);
    clear_eol();
    print_label("ESC,PgDn,PgUp,Up/Down,Enter");
}

void draw_fields(CONFIG& cfg, int screen, const SCREENFIELDS& sf)
{
    clear_screen();
    if (screen == SCREEN_MODEM) {
        goto_xy(1, 1);
        print_label("Modem Configuration Screen");
    }
    for (size_t n = 0; n < sf.count; ++n) {
        PLACE p = place_of(screen, n);
        goto_xy(unsigned(p.label_column), unsigned(p.row));
        if (screen == SCREEN_MODEM)
            print_label("%-12s:", sf.fields[n].label);
        else
            print_label("%-26s:", sf.fields[n].label);
        show_value(cfg, screen, sf.fields[n], n);
    }
    // Drawn with each full redraw, so the reason survives a refresh. run_config_editor drops it
    // once the first screen returns.
    if (notice && notice[0]) show_message(MESSAGE_ROW, notice);
    footer();
}

// The loops ask this both before and after waiting for a key, as the session can end during the
// wait. A key that comes with the end of the session is then not acted on.
bool stop_requested()
{
    RUNSTATE& rs = run_state();
    return rs.session.logged_off != 0;
}

// Reading the request also clears it, so one request gives one redraw. Code that only wants to
// know whether a redraw is due must test the flag itself, as edit_path does.
bool take_redraw()
{
    RUNSTATE& rs = run_state();
    if (!(rs.runopts.flags & OPTF_REDRAW_INPUT)) return false;
    rs.runopts.flags &= uint16_t(~OPTF_REDRAW_INPUT);
    return true;
}

// ---- editing one field -------------------------------------------------------------

void edit_text_value(CONFIG& cfg, const CFGFIELD& f, bool upper, int end_column)
{
    char* raw = reinterpret_cast<char*>(at(cfg, f));
    char buffer[256];
    get_text_field(buffer, sizeof buffer, raw, f.size);
    // Room for the allowed characters and a terminator, but never more than the field holds. The
    // 50 characters of "Origin Line" ask for 51 bytes; a smaller field would win.
    int bytes = std::min<int>(f.chars + 1, f.size);
    // Cuts a stored text that is longer than the editor may handle.
    buffer[bytes - 1] = '\0';
    edit_field(nullptr, -bytes, buffer, end_column);
    if (upper)
        for (char* c = buffer; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    set_text_field(raw, f.size, buffer);
}

void edit_password(CONFIG& cfg, const CFGFIELD& f)
{
    // The old text is never shown: the sysop types the new one (empty
    // clears it).
    char buffer[PASSWORD_SIZE] = {};
    edit_string(nullptr, -int(sizeof buffer), buffer);
    set_text_field(reinterpret_cast<char*>(at(cfg, f)), f.size, buffer);
    std::memset(buffer, 0, sizeof buffer);
}

// Asks until the path is usable or the edit is broken off. The record changes only at the end,
// when the directory exists or has just been made; in the other cases the old path stays.
void edit_path(CONFIG& cfg, const CFGFIELD& f, PLACE p)
{
    char* raw = reinterpret_cast<char*>(at(cfg, f));
    for (;;) {
        goto_xy(unsigned(p.value_column), unsigned(p.row));
        char path[64];
        // Each round starts from the stored path again, so a refused entry is dropped and not
        // offered for correction.
        get_text_field(path, sizeof path, raw, f.size);
        edit_string(nullptr, -int(sizeof path), path);
        // Returns with the redraw flag still set: the loop of the screen has to find it through
        // take_redraw. Nothing typed so far is stored.
        if (stop_requested() || (run_state().runopts.flags & OPTF_REDRAW_INPUT)) return;
        if (check_dir_exists(path) == -1) {
            show_message(FOOTER_ROW, "Invalid path, re-enter");
            continue;
        }
        for (char* c = path; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
        // Checked a second time because the upper-cased text is the one that gets stored, and made
        // if missing.
        int exists = check_dir_exists(path);
        // The order matters: the sysop is asked only when the directory is missing, it is made
        // only after a yes, and a failed make_dirs leaves the old path in place.
        if (exists == 1 || (confirm_at_bottom("Path does not exist create?") && make_dirs(path) == 0))
            set_text_field(raw, f.size, path);
        return;
    }
}

// Splits the text at ':', '/' and '.' and sets just the numbers whose separators are there.
// "2:5/10.3" sets all four; "5/10" sets the second and third; "10" sets the third alone. Numbers
// not typed keep their old value.
void edit_fido(CONFIG& cfg)
{
    // Four 16-bit numbers of at most six characters and three separators need 27 characters, so
    // the current address always fits.
    char text[51];
    std::snprintf(text, sizeof text, "%d:%d/%d.%d", cfg.fido_address[0], cfg.fido_address[1], cfg.fido_address[2],
                  cfg.fido_address[3]);
    edit_string(nullptr, -int(sizeof text), text);
    // Without digits, or beyond the 16-bit range, the old number stays. A bad part therefore does
    // not spoil the others.
    auto number = [](const char* from, int16_t& into) {
        char* end = nullptr;
        long v = std::strtol(from, &end, 10);
        if (end != from && v >= INT16_MIN && v <= INT16_MAX) into = int16_t(v);
    };
    const char* rest = text;
    if (const char* colon = std::strchr(rest, ':')) {
        number(rest, cfg.fido_address[0]);
        rest = colon + 1;
    }
    if (const char* slash = std::strchr(rest, '/')) {
        number(rest, cfg.fido_address[1]);
        rest = slash + 1;
    }
    if (const char* dot = std::strchr(rest, '.')) {
        number(rest, cfg.fido_address[2]);
        number(dot + 1, cfg.fido_address[3]);
    } else {
        number(rest, cfg.fido_address[2]);
    }
}

// Each branch edits a local copy of the type its editor wants, then stores the result through
// write_number. The special kinds return early; the rest share the byte and word paths at the end.
void edit_number(CONFIG& cfg, const CFGFIELD& f)
{
    long lo, hi;
    stored_range(f, lo, hi);
    long old = read_number(cfg, f);
    switch (f.kind) {
    case K_BAUD: {
        uint32_t v = uint32_t(old);
        edit_baud(&v);
        // A rate above the limit is stored as 115200 and not refused.
        write_number(cfg, f, v > MAX_RATE ? long(MAX_RATE) : long(v));
        return;
    }
    case K_ULONG_TEXT: {
        char text[21];
        std::snprintf(text, sizeof text, "%ld", old);
        edit_string(nullptr, -int(sizeof text), text);
        unsigned long v;
        // Text that is not a number, or one that does not fit 32 bits, leaves the old value alone.
        if (std::sscanf(text, "%lu", &v) == 1 && v <= 0xFFFFFFFFUL) write_number(cfg, f, long(v));
        return;
    }
    case K_PORT: {
        // Edited as 1 to 8 and stored one lower, the reverse of what value_text shows.
        int16_t v = int16_t(old + 1);
        edit_int(&v, int(f.min), int(f.max));
        write_number(cfg, f, v - 1);
        return;
    }
    default: break;
    }
    // The editors take a byte for ranges within 0..255 and a word
    // otherwise; a value out of range keeps the old one.
    bool byte = f.kind == K_INT ? (f.max <= 255 && f.min >= 0) : f.max <= 255;
    if (byte) {
        // Clamped before the narrowing: a stored 300 starts as 255, where a bare cast would make
        // it 44.
        uint8_t v = uint8_t(std::clamp(old, 0L, 255L));
        if (f.kind == K_INT)
            edit_int(&v, int(f.min), int(f.max));
        else
            edit_uint(&v, unsigned(f.min), unsigned(f.max));
        // Compared with the same clamped start, so opening the field and leaving it unchanged does
        // not rewrite the record.
        if (v != uint8_t(std::clamp(old, 0L, 255L))) write_number(cfg, f, v);
        return;
    }
    uint16_t v = uint16_t(old);
    if (f.kind == K_INT)
        edit_int(&v, int(f.min), int(f.max));
    else
        edit_uint(&v, unsigned(f.min), unsigned(f.max));
    // The word regains its sign when the range goes below 0: 0xFFFF is written as -1 for "Video
    // Mode" and as 65535 for "Event warning".
    if (v != uint16_t(old)) write_number(cfg, f, f.min < 0 ? long(int16_t(v)) : long(v));
}

// Edits one field by its kind, then draws it anew from the record. Bits flip at once without an
// editor, so choosing such a field is already the change.
void edit_field_value(CONFIG& cfg, int screen, const CFGFIELD& f, size_t n)
{
    PLACE p = place_of(screen, n);
    // The left column of the modem screen ends before the right one.
    int end_column = screen == SCREEN_MODEM && p.value_column < 40 ? 39 : 80;
    goto_xy(unsigned(p.value_column), unsigned(p.row));
    set_color(COLOR_EDITOR_DATA);
    switch (f.kind) {
    case K_PROGRAM:
        // Covers the hot-keys, the terminal program and the virus scanner. The refusal comes
        // before the editor opens and returns without touching the field; its message stays until
        // the next full redraw.
        if (!program_fields_editable()) {
            show_message(MESSAGE_ROW, "Programs and command lines are set only at the node's own console");
            return;
        }
        edit_text_value(cfg, f, false, end_column);
        break;
    case K_TEXT: edit_text_value(cfg, f, false, end_column); break;
    case K_UPPER_TEXT: edit_text_value(cfg, f, true, end_column); break;
    case K_PASSWORD: edit_password(cfg, f); break;
    case K_PATH: edit_path(cfg, f, p); break;
    case K_FIDO: edit_fido(cfg); break;
    case K_CHAR: cfg.hidden_char = char(get_char()); break;
    case K_FLAG:
    case K_FLAG2:
    case K_DISPLAY_PW:
    case K_CLOSED: flip_bit(cfg, f); break;
    default: edit_number(cfg, f); break;
    }
    show_value(cfg, screen, f, n);
    // Editing may have written on the footer row, as edit_path does. The modem screen has no path
    // fields.
    if (screen != SCREEN_MODEM) footer();
}

// ---- the screens ---------------------------------------------------------------------

int leave_asking()
{
    int save = ask_save();
    // Escape always leaves the form; the answer only decides whether the changes are kept.
    return save ? LEAVE_SAVING : LEAVE;
}

// The list screens and the modem screen: choose a field, edit it.
int run_field_screen(CONFIG& cfg, int screen, const SCREENFIELDS& sf)
{
    size_t n = 0;
    size_t count = sf.count;
    draw_fields(cfg, screen, sf);
    for (;;) {
        if (stop_requested()) return LEAVE;
        if (take_redraw()) {
            draw_fields(cfg, screen, sf);
            continue;
        }
        PLACE p = place_of(screen, n);
        // 25 is the width of a left modem value; elsewhere it is the rest of the line, 79 - 28 =
        // 51.
        int width = screen == SCREEN_MODEM ? 25 : 79 - VALUE_COLUMN;
        goto_xy(unsigned(p.value_column), unsigned(p.row));
        toggle_field_highlight(width);
        uint16_t key = wait_key();
        // The highlight is a toggle, so it has to be undone at the same place and with the same
        // width before anything else is drawn. The cursor is set again because the wait may have
        // moved it.
        goto_xy(unsigned(p.value_column), unsigned(p.row));
        toggle_field_highlight(width);
        if (stop_requested()) return LEAVE;
        size_t step = screen == SCREEN_MODEM ? 2 : 1;
        switch (key) {
        // A step of 2 keeps the cursor in its modem column, also when it wraps: from 1, up goes to
        // 1 + 26 - 2 = 25, again on the right. This needs an even number of modem fields.
        case KEY_UP: n = n >= step ? n - step : n + count - step; continue;
        case KEY_DOWN: n = n + step < count ? n + step : n + step - count; continue;
        case KEY_LEFT:
            // Left and right step through the fields one by one, so they change column and run on
            // into the next or previous row. The single-column screens ignore them.
            if (screen == SCREEN_MODEM) n = n == 0 ? count - 1 : n - 1;
            continue;
        case KEY_RIGHT:
            if (screen == SCREEN_MODEM) n = n + 1 == count ? 0 : n + 1;
            continue;
        case KEY_PGUP: return GO_PREVIOUS;
        case KEY_PGDN: return GO_NEXT;
        case KEY_ESC: return leave_asking();
        default: break;
        }
        // Enter only opens the field. Another key is put back first, so that typing straight over
        // a text does not lose its first character.
        if (key != '\r') unget_key(key);
        edit_field_value(cfg, screen, sf.fields[n], n);
    }
}

// A position v counts four stops to a row: left rate, left text, right rate, right text. Position
// 6 is on row 6 / 4 + 2 = 3, the heading being on row 1.
int connect_row(int v) { return v / 4 + 2; }
// Entries lie side by side, even ones left and odd ones right. Position 6 gives 6 / 2 % 2 = 1, so
// the right one of the second pair: 1 * 2 + 1 = entry 3.
int connect_entry(int v) { return v / 2 % 2 == 0 ? (v / 4) * 2 : (v / 4) * 2 + 1; }
int connect_column(int v)
{
    // These follow from the widths printed in draw_connect_table: 1 + 6 + 1 = 8, 8 + 31 + 1 = 40,
    // 40 + 6 + 1 = 47. Changing one means changing the other.
    static constexpr int COLUMNS[] = {1, 8, 40, 47};
    return COLUMNS[v % 4];
}

void draw_connect_table(CONFIG& cfg)
{
    clear_screen();
    goto_xy(1, 1);
    print_label("Rate   Connect Code");
    goto_xy(40, 1);
    print_label("Rate   Connect Code");
    // CONNECT_TABLE_ROWS counts entries, and two share a line of the screen, hence the half.
    for (int row = 0; row < CONNECT_TABLE_ROWS / 2; ++row) {
        char left[41], right[41];
        get_text_field(left, sizeof left, cfg.connect_strings[row * 2]);
        get_text_field(right, sizeof right, cfg.connect_strings[row * 2 + 1]);
        goto_xy(1, unsigned(row + 2));
        set_color(COLOR_EDITOR_DATA);
        out_printf("%-6" PRIu32 " %-31.31s %-6" PRIu32 " %-31.31s", cfg.connect_rates[row * 2], left,
                   cfg.connect_rates[row * 2 + 1], right);
    }
    footer();
}

int run_connect_screen(CONFIG& cfg)
{
    int v = 0;
    draw_connect_table(cfg);
    for (;;) {
        if (stop_requested()) return LEAVE;
        if (take_redraw()) {
            draw_connect_table(cfg);
            continue;
        }
        bool rate = v % 2 == 0;
        int width = rate ? 6 : 31;
        goto_xy(unsigned(connect_column(v)), unsigned(connect_row(v)));
        toggle_field_highlight(width);
        uint16_t key = wait_key();
        goto_xy(unsigned(connect_column(v)), unsigned(connect_row(v)));
        toggle_field_highlight(width);
        if (stop_requested()) return LEAVE;
        switch (key) {
        // Moves by a whole row of four stops and wraps within the same column: from 2, up goes to
        // CONNECT_POSITIONS - 2, the right rate of the last row. This holds while the number of
        // entries is even.
        case KEY_UP: v = v < 4 ? v + CONNECT_POSITIONS - 4 : v - 4; continue;
        case KEY_DOWN: v = v >= CONNECT_POSITIONS - 4 ? v - (CONNECT_POSITIONS - 4) : v + 4; continue;
        case KEY_LEFT: v = v == 0 ? CONNECT_POSITIONS - 1 : v - 1; continue;
        case KEY_RIGHT: v = v + 1 == CONNECT_POSITIONS ? 0 : v + 1; continue;
        case KEY_PGUP: return GO_PREVIOUS;
        case KEY_PGDN: return GO_NEXT;
        case KEY_ESC: return leave_asking();
        case 3:
            for (int e = 0; e < CONNECT_TABLE_ROWS; ++e) {
                // Fills in only what is missing: a rate of 9600 without a text gets "CONNECT
                // 9600". Entries without a rate, and texts already there, are left alone.
                if (cfg.connect_rates[e] && !cfg.connect_strings[e][0]) {
                    char text[41];
                    std::snprintf(text, sizeof text, "CONNECT %" PRIu32, cfg.connect_rates[e]);
                    set_text_field(cfg.connect_strings[e], text);
                }
            }
            draw_connect_table(cfg);
            continue;
        default: break;
        }
        if (key != '\r') unget_key(key);
        int e = connect_entry(v);
        goto_xy(unsigned(connect_column(v)), unsigned(connect_row(v)));
        if (rate) {
            // Edited directly in the working copy, so the limit has to be applied right after.
            edit_baud(&cfg.connect_rates[e]);
            if (cfg.connect_rates[e] > MAX_RATE) cfg.connect_rates[e] = MAX_RATE;
        } else {
            char text[41];
            get_text_field(text, sizeof text, cfg.connect_strings[e]);
            edit_field(nullptr, -int(sizeof text), text, connect_column(v) + 32);
            set_text_field(cfg.connect_strings[e], text);
        }
        draw_connect_table(cfg);
    }
}

// Indexed by the color number, so the order must follow the color constants. A color added to
// COLOR_COUNT without a label here would leave a null pointer for draw_colors to print.
constexpr const char* COLOR_LABELS[COLOR_COUNT] = {
    "Default prompt", "Default regular", "Default yes/no",     "Default response", "Editor's text", "Editor's data",
    "Status-line",    "Message title*",  "Message to*",        "Message time*",    "Message from*", "Default Message",
    "Input Length",   "Quoted Text",     "Filename*",          "File Size*",       "File Date*",    "File Cost*",
    "Description*",   "Sysop Bar Color", "User Bar Color",     "Sysop chat",       "User chat",     "File view",
    "Help Window",    "Upper Row Keys",  "Editor's highlight", "Origin Line",      "Tear Line"};
// The left column takes rows 3 to 20. The other 11 of the 29 labels fill rows 3 to 13 on the
// right, which leaves rows 14 and 15 there for the note on the asterisks.
constexpr int LEFT_COLORS = 18;

int color_row(int c) { return (c < LEFT_COLORS ? c : c - LEFT_COLORS) + 3; }
// Just behind the labels of 16 characters and a colon: 1 + 17 = 18 and 26 + 17 = 43.
int color_value_column(int c) { return c < LEFT_COLORS ? 18 : 43; }

void draw_colors(CONFIG& cfg)
{
    clear_screen();
    goto_xy(1, 1);
    print_label("Colors");
    for (int c = 0; c < COLOR_COUNT; ++c) {
        goto_xy(unsigned(c < LEFT_COLORS ? 1 : 26), unsigned(color_row(c)));
        print_label("%-16.16s:", COLOR_LABELS[c]);
        goto_xy(unsigned(color_value_column(c)), unsigned(color_row(c)));
        out_printf("%-3u", cfg.colors[c]);
    }
    goto_xy(26, 14);
    print_label("* Used only by sample");
    goto_xy(26, 15);
    print_label("files.");
    footer();
}

int run_color_screen(CONFIG& cfg)
{
    int c = 0;
    draw_colors(cfg);
    for (;;) {
        if (stop_requested()) return LEAVE;
        if (take_redraw()) {
            draw_colors(cfg);
            continue;
        }
        goto_xy(unsigned(color_value_column(c)), unsigned(color_row(c)));
        toggle_field_highlight(3);
        uint16_t key = wait_key();
        goto_xy(unsigned(color_value_column(c)), unsigned(color_row(c)));
        toggle_field_highlight(3);
        if (stop_requested()) return LEAVE;
        switch (key) {
        case KEY_UP: c = c == 0 ? COLOR_COUNT - 1 : c - 1; continue;
        case KEY_DOWN: c = c + 1 == COLOR_COUNT ? 0 : c + 1; continue;
        case KEY_LEFT:
        case KEY_RIGHT:
            // Both keys jump to the color on the same row of the other column: 2 goes to 20 and 20
            // back to 2. Color 15 has no partner, as 33 is past the end, so it stays.
            if (c < LEFT_COLORS && c + LEFT_COLORS < COLOR_COUNT)
                c += LEFT_COLORS;
            else if (c >= LEFT_COLORS)
                c -= LEFT_COLORS;
            continue;
        case KEY_PGUP: return GO_PREVIOUS;
        case KEY_PGDN: return GO_NEXT;
        case KEY_ESC: return leave_asking();
        case '\r': {
            // The attribute typed as its decimal number.
            goto_xy(unsigned(color_value_column(c)), unsigned(color_row(c)));
            edit_uint(&cfg.colors[c], 0, 255);
            continue;
        }
        // Unlike on the other screens, typing a digit does not open the field; only Enter does.
        default: continue;
        }
    }
}

// The one place where screen numbers are matched to table indexes: the connect and color screens
// have loops of their own, so FIDO is 4 as a screen but 3 in FIELD_SCREENS.
int run_screen(CONFIG& cfg, int screen)
{
    switch (screen) {
    case SCREEN_PATHS: return run_field_screen(cfg, screen, FIELD_SCREENS[0]);
    case SCREEN_SYSTEM: return run_field_screen(cfg, screen, FIELD_SCREENS[1]);
    case SCREEN_MODEM: return run_field_screen(cfg, screen, FIELD_SCREENS[2]);
    case SCREEN_CONNECT: return run_connect_screen(cfg);
    case SCREEN_FIDO: return run_field_screen(cfg, screen, FIELD_SCREENS[3]);
    case SCREEN_COLORS: return run_color_screen(cfg);
    default: return run_field_screen(cfg, screen, FIELD_SCREENS[4]);
    }
}

// Fills the empty main directories with the current one, as the form
// shows them.
void fill_empty_dirs(CONFIG& cfg)
{
    char here[64];
    // Without a current directory the empty fields simply stay empty.
    if (current_dos_dir(here, sizeof here) != 0) return;
    for (char* field : {cfg.msgbase_dir, cfg.screens_dir, cfg.filebase_dir, cfg.system_dir})
        if (!field[0]) set_text_field(field, 64, here);
}

}  // namespace

// Nonzero while the node has not got past the connect stage, or when the session is a local one.
// Only then may the texts that name programs or command lines be changed, so a remote caller
// cannot choose what the host runs.
int program_fields_editable()
{
    const RUNSTATE& rs = run_state();
    return rs.runopts.activity <= ACT_CONNECT || (rs.session.mode & MODE_LOCAL);
}

// Brings the numbers of the field tables and the connect rates into their ranges and returns how
// many had to change. It works on stored values, so a port stored as 9 becomes 7, shown as 8.
int clamp_config(CONFIG& cfg)
{
    int changed = 0;
    for (const SCREENFIELDS& sf : FIELD_SCREENS) {
        for (size_t n = 0; n < sf.count; ++n) {
            const CFGFIELD& f = sf.fields[n];
            // A K_ULONG_TEXT field is skipped because its range, 0 to 0xFFFFFFFF, is all that its
            // 32 bits can hold.
            if (!is_number(f) || f.kind == K_ULONG_TEXT) continue;
            long lo, hi;
            stored_range(f, lo, hi);
            long v = read_number(cfg, f);
            long c = std::clamp(v, lo, hi);
            if (c != v) {
                write_number(cfg, f, c);
                ++changed;
            }
        }
    }
    for (uint32_t& rate : cfg.connect_rates) {
        if (rate > MAX_RATE) {
            rate = MAX_RATE;
            ++changed;
        }
    }
    return changed;
}

namespace {

// The callback given to save_config_changes receives just the record, so the count comes back to
// run_config_editor through this variable.
int clamped_values = 0;

void clamp_merged_config(CONFIG& cfg) { clamped_values = clamp_config(cfg); }

// The fields of the form, for writing back only those the sysop changed.
std::vector<RECSPAN> config_spans()
{
    std::vector<RECSPAN> spans;
    for (const SCREENFIELDS& sf : FIELD_SCREENS) {
        for (size_t n = 0; n < sf.count; ++n) {
            const CFGFIELD& f = sf.fields[n];
            switch (f.kind) {
            case K_FLAG:
            case K_CLOSED:
                // The third member is the bit mask. Each switch gets a span of its own over the
                // shared flags member, so a change to one switch can be told from a change to its
                // neighbours. The other fields pass 0 for the whole field.
                spans.push_back({uint16_t(offsetof(CONFIG, flags)), uint16_t(sizeof(CONFIG::flags)), uint32_t(f.min)});
                break;
            case K_FLAG2:
                spans.push_back(
                    {uint16_t(offsetof(CONFIG, flags2)), uint16_t(sizeof(CONFIG::flags2)), uint32_t(f.min)});
                break;
            case K_DISPLAY_PW:
                spans.push_back({uint16_t(offsetof(CONFIG, display_passwords)),
                                 uint16_t(sizeof(CONFIG::display_passwords)), uint32_t(f.min)});
                break;
            default: spans.push_back({f.offset, f.size, 0}); break;
            }
        }
    }
    // Rate and text of an entry are separate spans, so changing one does not claim the other as
    // changed too.
    for (int e = 0; e < CONNECT_TABLE_ROWS; ++e) {
        spans.push_back({uint16_t(offsetof(CONFIG, connect_rates) + e * sizeof(CONFIG::connect_rates[0])),
                         uint16_t(sizeof(CONFIG::connect_rates[0])), 0});
        spans.push_back({uint16_t(offsetof(CONFIG, connect_strings) + e * sizeof(CONFIG::connect_strings[0])),
                         uint16_t(sizeof(CONFIG::connect_strings[0])), 0});
    }
    return spans;
}

}  // namespace

void run_config_editor(int missing, const char* why)
{
    RUNSTATE& rs = run_state();
    // Without a console keyboard and without a caller nobody could fill in
    // the form: it is not shown, and a start without a configuration has
    // failed, with the reason.
    if (rs.runopts.activity <= ACT_CONNECT && bios_keyboard_fd() < 0 && !bios_key_waiting()) {
        // The colon is printed only behind a reason that is there; a null or empty why gives the
        // plain message.
        std::fprintf(stderr, "%s%sthe configuration editor needs the console (no console to answer)\n", why ? why : "",
                     why && why[0] ? ": " : "");
        if (missing) exit_program(1, "%s\n", why ? why : "");
        return;
    }
    // Kept so that both ways out of the form can put the earlier activity back. When OPTF_CONFIG
    // is set the activity is not touched, and must not be restored either.
    int16_t activity = rs.runopts.activity;
    if (!(rs.runopts.flags & OPTF_CONFIG)) {
        log_caller("Entered the configuration editor");
        set_activity(ACT_CONFIG_EDIT);
    }
    // Has to be cleared on both ways out, or later output of the session would run with it.
    out_state.flags |= OUTF_CODES_AS_TEXT;
    set_page_length(0, 0);
    // The editor starts from CONFIG.DAT as it is now, not from the copy
    // this node read at its start: another node may have saved since.
    static CONFIG base;
    base = rs.config;
    if (!missing) {
        CONFIG fresh;
        // Read into a record of its own, so a failed load leaves base with the copy in memory.
        if (load_config(rs.runopts.config_path, fresh, CONFIG_RULE_NODE) == REC_OK) base = fresh;
    }
    static CONFIG work;
    // From here on base must not change: the save finds the sysop's changes by comparing work with
    // it.
    work = base;
    // Takes the extension off the last part of the temporary directory: "C:\TEMP\NODE.1" is edited
    // as "C:\TEMP\NODE". Searching from the last backslash leaves a dot in an earlier directory
    // name alone.
    char* last = std::strrchr(work.temp_dir, '\\');
    if (last) {
        char* dot = std::strchr(last, '.');
        if (dot) *dot = '\0';
    }
    // Attribute 0 is black on black, which would make the form unreadable. Such a record gets the
    // first six colors and the highlight set; 0x70 is black on light grey.
    if (work.colors[COLOR_EDITOR_TEXT] == 0) {
        work.colors[0] = 1;
        work.colors[1] = 2;
        work.colors[2] = 3;
        work.colors[3] = 4;
        work.colors[4] = 7;
        work.colors[5] = 15;
        work.colors[COLOR_EDITOR_HIGHLIGHT] = 0x70;
    }
    if (missing) rs.config = work;
    clear_screen();
    notice = missing ? why : nullptr;
    // Runs after base was copied, so a directory filled in here differs from base and counts as a
    // change if the sysop saves.
    fill_empty_dirs(work);
    int screen = 0;
    int result = 0;
    for (;;) {
        result = run_screen(work, screen);
        notice = nullptr;
        if (result == GO_NEXT) {
            screen = (screen + 1) % SCREEN_COUNT;
            continue;
        }
        if (result == GO_PREVIOUS) {
            // Adding SCREEN_COUNT - 1 steps back without going negative: from screen 0 it gives 6,
            // the last one.
            screen = (screen + SCREEN_COUNT - 1) % SCREEN_COUNT;
            continue;
        }
        if (result == LEAVE || result == LEAVE_SAVING) break;
    }
    clear_screen();
    // A session that ends while the form is open also returns LEAVE, so a half-finished form is
    // dropped and not written.
    if (result == LEAVE) {
        out_state.flags &= uint16_t(~OUTF_CODES_AS_TEXT);
        if (!(rs.runopts.flags & OPTF_CONFIG)) set_activity(activity);
        if (missing) exit_program(0, "%s", "");
        return;
    }
    // Only what the sysop changed goes into the file as it is now.
    clamped_values = 0;
    CONFIG merged;
    std::vector<RECSPAN> spans = config_spans();
    // The range check is passed in as a callback and works on the merged record, so it also
    // reaches values that did not come from this form.
    int written = save_config_changes(rs.runopts.config_path, base, work, spans.data(), spans.size(),
                                      clamp_merged_config, &merged);
    if (clamped_values)
        log_error("Configuration: %d values out of their ranges were brought into them", clamped_values);
    if (written != REC_OK) {
        show_message(MESSAGE_ROW, "Error writing config info");
        if (missing) exit_program(1, "%s", "");
    } else {
        note_config_in_force();
    }
    // Done after the save, so that the extension goes on the node's copy in memory alone.
    add_node_temp_extension(merged);
    rs.config = merged;
    out_state.flags &= uint16_t(~OUTF_CODES_AS_TEXT);
    if (!(rs.runopts.flags & OPTF_CONFIG)) set_activity(activity);
}

// Menu entry to the same form, for a node that already has a configuration. It reports
// FEATURE_DONE whether the sysop saved or not.
int config_editor_command(MENUCMD*)
{
    run_config_editor(0, "");
    return FEATURE_DONE;
}
