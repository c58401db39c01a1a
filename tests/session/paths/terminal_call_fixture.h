// A remote call on a scripted serial line behind the host FOSSIL service,
// with the terminal window open on a headless screen, for the paging and
// status-line tests.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>

#include <string>

#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/wait_event.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/script_line.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_codes.h"
#include "platform/terminal/terminal_hooks.h"
#include "session/paths/paging.h"
#include "session/paths/sessutil_hooks.h"
#include "session/runstate.h"

inline MANUALCLOCK* call_clock = nullptr;

class TerminalCall : public ::testing::Test {
protected:
    RUNSTATE state{};
    MANUALCLOCK clock{};
    LINE line{};
    int term_id = -1;

    static constexpr time_t START_TIME = 1790000000;

    void SetUp() override
    {
        init_run_state(state);
        set_run_state(&state);
        state.config.input_timeout = 5;
        for (int i = 0; i < COLOR_COUNT; ++i) state.config.colors[i] = static_cast<uint8_t>(0x10 + i);
        state.runopts.activity = 108;
        state.runopts.term_rows = 25;
        state.session.user.screen_lines = 24;
        state.node_number = 1;
        state.session.mode = MODE_CALLER_INPUT | MODE_CALLER_OUTPUT;
        set_session_emulation(state.session, TERM_ANSI);

        install_manual_clock(&clock, START_TIME);
        call_clock = &clock;
        reset_input_hooks();
        input_hooks.poll = advance_on_poll;
        bios_keyboard_attach(-1);
        bios_flush_keys();

        win_init_screen(0);
        term_id = win_open(0, 0, 80, 25, 25, 0, 80);
        console_windows[0] = static_cast<int16_t>(term_id);
        install_terminal_writer();

        ASSERT_EQ(install_fossil_service(8192, 8192), 0);
        line = create_script_line();
        set_script_signals(&line, LINE_DCD | LINE_CTS | LINE_DSR);
        ASSERT_EQ(attach_fossil_line(0, line), 0);
        ASSERT_EQ(fossil_init(0), 0);

        reset_terminal_hooks();
        install_sessutil_terminal_hooks();
        out_state = OUTSTATE{};
        line_count = 0;
        capture_file = nullptr;
        pushed_key = 0;
        type_ahead[0] = 0;
        start_call_watch();
    }

    void TearDown() override
    {
        remove_fossil_service();
        win_close_all();
        reset_terminal_hooks();
        reset_input_hooks();
        set_sessutil_hooks(nullptr);
        set_host_clock(nullptr);
        call_clock = nullptr;
        set_run_state(nullptr);
    }

    static int advance_on_poll(pollfd*, nfds_t, int timeout_ms)
    {
        if (call_clock) advance_manual_clock(call_clock, timeout_ms > 0 ? timeout_ms : 1);
        return 0;
    }

    std::string sent()
    {
        fossil_out_empty();
        std::string out;
        uint8_t buf[4096];
        for (;;) {
            int n = take_script_output(&line, buf, sizeof buf);
            if (n <= 0) break;
            out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        }
        return out;
    }

    void type(const std::string& bytes) { feed_script_line(&line, bytes.data(), static_cast<int>(bytes.size())); }

    WINDOW* term() { return win_find(term_id); }
};
