#pragma once
// A call on a scripted serial line behind the host FOSSIL service, with the
// terminal window open on a headless screen and a clock that moves only when
// the code under test sleeps or waits. The run records are the test's own,
// the console has the platform's own links, and the session above is
// absent but for the members a test puts in (change_session).

#include <gtest/gtest.h>

#include <poll.h>

#include <string>
#include <vector>

#include "platform/context/session_link.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/wait_event.h"
#include "platform/links/console_links.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/script_line.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_codes.h"
#include "tests/support/platform_records.h"
#include "tests/support/wiring.h"

class TerminalTest : public ::testing::Test {
protected:
    PLATFORMRECORDS state;
    MANUALCLOCK clock{};
    LINE line{};
    int term_id = -1;

    static constexpr time_t START_TIME = 1790000000;

    void SetUp() override
    {
        unwire_platform();
        install_console_link(CONSOLELINK_PLATFORM);
        state.install();
        state.config.port = 0;
        state.config.input_timeout = 5;
        state.config.hidden_char = '*';
        state.runopts.activity = 108;
        state.runopts.term_rows = 25;
        state.session.event_time = -1;
        state.session.user.screen_lines = 24;
        state.node_number = 1;
        set_caller(TERM_ANSI);

        install_manual_clock(&clock, START_TIME);
        use_poll(advance_on_poll);
        bios_keyboard_attach(-1);
        bios_flush_keys();

        win_init_screen(0);
        term_id = win_open(0, 0, 80, 25, 25, 0, 80);
        console_windows[0] = static_cast<int16_t>(term_id);

        ASSERT_EQ(install_fossil_service(8192, 8192), 0);
        line = create_script_line();
        set_script_signals(&line, LINE_DCD | LINE_CTS | LINE_DSR);
        ASSERT_EQ(attach_fossil_line(0, line), 0);
        ASSERT_EQ(fossil_init(0), 0);

        out_state = OUTSTATE{};
        line_count = 0;
        capture_file = nullptr;
        ansi_music_state = -2;
        pushed_key = 0;
        type_ahead[0] = 0;
        remote_key_state = REMOTEKEYSTATE{};
        start_call_watch();
    }

    void TearDown() override
    {
        remove_fossil_service();
        win_close_all();
        unwire_platform();
        set_host_clock(nullptr);
        state.uninstall();
    }

    // The idle loop's poll(), the rest of the wait host the system's.
    static void use_poll(int (*poll)(pollfd*, nfds_t, int))
    {
        WAITHOST host = WAITHOST_SYSTEM;
        host.poll = poll;
        install_wait_host(host);
    }
    // Members of the session link in force changed (the others kept).
    static void change_session(void (*change)(SESSIONLINK&))
    {
        SESSIONLINK link = session_link();
        change(link);
        install_session_link(link);
    }

public:
    // poll() of the idle loop: nothing arrives, the clock moves on by the
    // time the loop meant to sleep.
    static int advance_on_poll(pollfd*, nfds_t, int timeout_ms)
    {
        MANUALCLOCK* c = manual_clock();
        if (c) advance_manual_clock(c, timeout_ms > 0 ? timeout_ms : 1);
        return 0;
    }

protected:
    static MANUALCLOCK*& manual_clock_slot()
    {
        static MANUALCLOCK* slot = nullptr;
        return slot;
    }
    static MANUALCLOCK* manual_clock() { return manual_clock_slot(); }

    void set_caller(int term)
    {
        state.session.mode = MODE_CALLER_INPUT | MODE_CALLER_OUTPUT;
        set_session_emulation(state.session, static_cast<uint16_t>(term));
        manual_clock_slot() = &clock;
    }

    void set_local_call()
    {
        state.session.mode = MODE_LOCAL;
        set_session_emulation(state.session, TERM_ANSI);
    }

    // Everything the caller has received since the last call.
    std::string sent()
    {
        fossil_out_empty();  // the service moves queued bytes to the line
        std::string out;
        uint8_t buf[4096];
        for (;;) {
            int n = take_script_output(&line, buf, sizeof buf);
            if (n <= 0) break;
            out.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
        }
        return out;
    }

    void type(const std::string& bytes) { feed_script_line(&line, bytes.data(), static_cast<int>(bytes.size())); }

    void drop_carrier() { set_script_signals(&line, LINE_CTS | LINE_DSR); }

    WINDOW* term() { return win_find(term_id); }

public:
    // Character of a cell of a window's buffer.
    static char cell_char(WINDOW* w, int row, int col)
    {
        return static_cast<char>(w->cells[(row * w->buf_cols + col) * 2]);
    }
    static uint8_t cell_attr(WINDOW* w, int row, int col) { return w->cells[(row * w->buf_cols + col) * 2 + 1]; }
    static std::string row_text(WINDOW* w, int row)
    {
        std::string s;
        for (int c = 0; c < w->buf_cols; ++c) s += cell_char(w, row, c);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
};
