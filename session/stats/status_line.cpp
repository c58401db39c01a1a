/*
 * Assembles one line of text about the current caller and hands it to the terminal window as its
 * footer. The pieces are appended in a fixed order to one STATUSLINE: name and minutes left,
 * connection, terminal type, sysop availability, alert and letters. A piece that no longer fits is
 * left out, so a long early piece can cost a later one its place. Nothing is drawn while the
 * activity is below the menu prompt's value.
 */
#include <cstdio>
#include <cstring>

#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal_context.h"
#include "session/paths/session_util.h"
#include "session/providers/caller_extras.h"
#include "session/stats/status_line.h"
#include "store/records/runstate.h"

namespace {

constexpr int16_t ACTIVITY_MENU_PROMPT = 107;
constexpr size_t STATUS_MAX = 78;    // the line stays below this length
// " ALERT!" has 7 characters: behind 70 others it makes 77, which add still accepts.
constexpr size_t ALERT_BEFORE = 71;  // " ALERT!" only on a line shorter than this

struct STATUSLINE {
    char text[STATUS_MAX + 1];
    size_t len;
};

// Appends a piece whole or not at all. Copying n + 1 bytes brings the NUL along, so text is a
// finished string after each call, 77 characters at most.
void add(STATUSLINE& line, const char* piece)
{
    size_t n = strlen(piece);
    if (line.len + n < STATUS_MAX) {
        memcpy(line.text + line.len, piece, n + 1);
        line.len += n;
    }
}

void add_connection(STATUSLINE& line, const SESSION& s, const CONFIG& cfg)
{
    char piece[64];
    // A code without a row in the table falls through to the plain rate; the two bounds keep the
    // index within connect_strings.
    if (s.mode & MODE_LOCAL)
        snprintf(piece, sizeof piece, "Local ");
    else if (s.connect_code <= CONNECT_CODE_MAX_ROW && s.connect_code < CONNECT_TABLE_ROWS)
        snprintf(piece, sizeof piece, "%.40s ", cfg.connect_strings[s.connect_code]);
    else
        snprintf(piece, sizeof piece, "%lu ", static_cast<unsigned long>(s.connect_rate));
    add(line, piece);
}

void add_terminal(STATUSLINE& line, const SESSION& s)
{
    if (s.rip_version[0]) {
        char rip[12];
        char piece[20];
        snprintf(piece, sizeof piece, "RIP %s", format_rip_version(rip, s.rip_version));
        add(line, piece);
    } else if (session_emulation(s) == MODE_EMU_AVATAR) {
        add(line, "Avt");
    } else if (session_emulation(s) == MODE_EMU_ANSI) {
        add(line, "Ans");
    }
}

void add_letters(STATUSLINE& line, const SESSION& s)
{
    // Starts with the blank that sets the letters apart, so n > 1 below means that at least one
    // letter followed. Blank, three letters and NUL fill the 5 bytes.
    char piece[5] = " ";
    size_t n = 1;
    if (capture_file) piece[n++] = 'L';
    if (s.mode & MODE_SYSOP_NEXT) piece[n++] = 'N';
    if (s.mode & MODE_QUIT_AFTER_CALL) piece[n++] = 'Q';
    piece[n] = '\0';
    if (n > 1) add(line, piece);
}

}  // namespace

char* format_rip_version(char* out, const char* v)
{
    snprintf(out, 9, "%c%c.%c%c.%c%c", v[0], v[1], v[2], v[3], v[4], v[5]);
    return out;
}

void draw_status_line()
{
    RUNSTATE& rs = run_state();
    if (rs.runopts.activity < ACTIVITY_MENU_PROMPT) return;
    const SESSION& s = rs.session;
    STATUSLINE line{{0}, 0};
    char piece[64];
    snprintf(piece, sizeof piece, "%.28s %ld ", s.user.alias, static_cast<long>(get_time_left() / 60));
    add(line, piece);
    add_connection(line, s, rs.config);
    add_terminal(line, s);
    if (s.mode & MODE_PAGED_SYSOP)
        add(line, " PAGE");
    else if (caller_extras().is_sysop_available())
        add(line, " Avail");
    if ((s.user.flags & USERF_ALERT) && line.len < ALERT_BEFORE) add(line, " ALERT!");
    add_letters(line, s);
    win_set_footer(term_window_id(), line.text, rs.config.colors[COLOR_STATUS_LINE]);
}
