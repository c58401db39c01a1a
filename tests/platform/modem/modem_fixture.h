#pragma once
// Run records of the test's own with modem settings, a manual clock, a
// temporary directory that drive C maps to (for modem.log), and the
// platform's own console links; the terminal window (console slot 0) where
// the modem shows what it does is opened by the tests that look at it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/context/session_link.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "platform/links/console_links.h"
#include "platform/modem/modem.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"
#include "tests/support/platform_records.h"
#include "tests/support/temp_drive.h"
#include "tests/support/wiring.h"

template <size_t N>
void set_text(char (&field)[N], const char* text)
{
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

class ModemFixture {
public:
    PLATFORMRECORDS rs;
    MANUALCLOCK clock{};
    std::string dir;
    int terminal = -1;  // the terminal window, once opened

    void begin()
    {
        unwire_platform();
        install_console_link(CONSOLELINK_PLATFORM);
        rs.install();
        install_manual_clock(&clock, 1700000000);
        dir = map_temp_drive('C', "modem");
        ASSERT_FALSE(dir.empty());
        CONFIG& c = rs.config;
        c.port = 0;
        c.baud_rate = 2400;
        rs.session.connect_rate = 2400;
        set_text(c.ok_result, "OK");
        set_text(c.answer_cmd, "ATA|");
        set_text(c.hangup_cmd, "~~~+++~~~ATH0|");
        set_text(c.reset_cmd, "ATZ|");
        reset_modem_state();
    }

    void end()
    {
        close_modem_log();
        if (terminal >= 0) win_close_all();  // console slot 0 empty again
        terminal = -1;
        unwire_platform();
        set_host_clock(nullptr);
        rs.uninstall();
        unmap_temp_drive('C', dir);
    }

    // The session's answers for some of its members, the others absent.
    static void use_session(void (*change)(SESSIONLINK&))
    {
        SESSIONLINK link = SESSIONLINK_ABSENT;
        change(link);
        install_session_link(link);
    }

    // Opens the terminal window, 80 x 25 without a frame on a headless
    // screen, in console slot 0.
    void open_terminal()
    {
        render_set_headless(1);
        win_init_screen(0);
        terminal = win_open(0, 0, 80, 25, 25, 0, 80);
        ASSERT_GE(terminal, 0);
        console_windows[0] = int16_t(terminal);
        win_select(terminal);
    }
    // A row of the terminal window: its characters, trailing blanks cut.
    std::string terminal_row(int row)
    {
        WINDOW* w = win_find(terminal);
        std::string s;
        if (!w) return s;
        for (int x = 0; x < w->buf_cols; x++) s += char(w->cells[(row * w->buf_cols + x) * 2]);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    uint8_t terminal_attr(int column, int row)
    {
        WINDOW* w = win_find(terminal);
        return w ? w->cells[(row * w->buf_cols + column) * 2 + 1] : 0;
    }

    void open_log() { ASSERT_EQ(open_modem_log("C:\\modem.log"), 0); }

    std::string log_text()
    {
        std::ifstream in(dir + "/modem.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The text of a log line for an event at the clock's wall time now.
    std::string stamp_line(const char* event)
    {
        time_t now = host_now();
        struct tm local {};
        localtime_r(&now, &local);
        char stamp[64];
        std::strftime(stamp, sizeof stamp, "%c", &local);
        return std::string("\n") + event + " at " + stamp + "\n";
    }
};
