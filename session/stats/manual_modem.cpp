/*
 * Runs a small modal loop that sends typed lines or configured command strings to the modem and
 * shows what comes back. take_key edits the loop's line buffer and reports Esc, which is the one
 * way out. The text left unsent at that moment decides the result: a leading nonzero rate marks
 * the session as connected, sets the port speed and makes the function return 1.
 */
#include "session/stats/manual_modem.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "layouts/text_field.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/bios_keys.h"
#include "platform/modem/modem.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/terminal/terminal.h"
#include "session/stats/line_wait.h"
#include "store/paths/paths.h"
#include "store/records/runstate.h"

namespace {

constexpr int LINE_MAX_TYPED = 68;

void redraw_line(int id, const char* line)
{
    win_goto_xy(id, 2, 1);
    win_puts(id, line);
    win_clear_eol(id);
}

void send_config_string(const char* field, size_t size)
{
    char text[64];
    get_text_field(text, sizeof text, field, size);
    modem_send_command(text);
}

// Handles one local key; returns 1 on Esc.
int take_key(int id, uint16_t key, char* line, size_t* len)
{
    const CONFIG& cfg = run_state().config;
    if (key == 27) return 1;
    if (key == 8 && *len > 0) {
        line[--*len] = '\0';
        redraw_line(id, line);
    } else if (key == '\r') {
        modem_send_command(line);
        *len = 0;
        line[0] = '\0';
        redraw_line(id, line);
    } else if (key == bios_extended(0x1E)) {
        send_config_string(cfg.answer_cmd, sizeof cfg.answer_cmd);
    } else if (key == bios_extended(0x23)) {
        send_config_string(cfg.hangup_cmd, sizeof cfg.hangup_cmd);
    } else if (key >= bios_extended(0x78) && key <= bios_extended(0x7A)) {
        // The three keys have consecutive codes, so the distance from the first is the index 0..2
        // of the init string.
        int n = key - bios_extended(0x78);
        send_config_string(cfg.modem_init[n], sizeof cfg.modem_init[n]);
    } else if (key >= 32 && key <= 255 && *len <= size_t(LINE_MAX_TYPED)) {
        // At a length of 68 one more character is taken, and its NUL lands in line[69], the
        // buffer's last byte.
        line[(*len)++] = char(key);
        line[*len] = '\0';
        win_printf(id, "%c", char(key));
    }
    return 0;
}

}  // namespace

int manual_modem_terminal()
{
    RUNSTATE& rs = run_state();
    int id = win_open(0, 0, 80, 2, 2, 0, 80);
    if (id <= 0) return 0;
    console_windows[CONSOLE_SLOT_MODEM_TERMINAL] = int16_t(id);
    win_select(id);
    win_raise(id);
    start_call_watch();
    win_puts(id, ">");
    clear_screen();
    char line[LINE_MAX_TYPED + 2] = "";
    size_t len = 0;
    for (;;) {
        // Keys go first and each pass handles one event; the loop sleeps only when neither side
        // has anything waiting.
        if (bios_key_waiting()) {
            if (take_key(id, bios_read_key(), line, &len)) break;
            continue;
        }
        if (fossil_char_ready()) {
            modem_read_echo();
            continue;
        }
        wait_line_or_key(100);
    }
    win_close(id);
    console_windows[CONSOLE_SLOT_MODEM_TERMINAL] = -1;
    // Return clears the line, so only text still there at Esc counts: "14400/ARQ" gives 14400. The
    // digit test is needed because strtoul would also take leading blanks or a sign.
    unsigned long rate = std::strtoul(line, nullptr, 10);
    if (!std::isdigit(uint8_t(line[0])) || rate == 0) return 0;
    rs.session.mode |= MODE_CALLER_INPUT | MODE_CALLER_OUTPUT;
    rs.session.connect_rate = uint32_t(rate);
    char arq[11];
    get_text_field(arq, sizeof arq, rs.config.arq_string);
    if (arq[0] && find_nocase(line, arq)) rs.session.mode2 |= MODE2_ARQ;
    set_port_baud(uint32_t(rate));
    host_sleep_ms(rs.config.conn_delay);
    fossil_purge_input();
    return 1;
}
