// A call as the node program runs it: the program's own wiring, a run state
// of the test's own, a caller on a scripted serial line behind the host
// FOSSIL service and the terminal window open on a headless screen. The
// clock moves only when the code under test sleeps or waits; keys queued
// with type_when_waiting reach the line one at a time, each when the node
// next sleeps waiting for input.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>

#include <cctype>
#include <string>

#include "apps/vlnr/wiring.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/wait_event.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/script_line.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_codes.h"
#include "session/prompts/prompt_store.h"
#include "session/runstate.h"

class SessionCall : public ::testing::Test {
protected:
    RUNSTATE state{};
    RUNSTATE* previous_state = nullptr;
    MANUALCLOCK clock{};
    LINE line{};
    int term_id = -1;
    // What the caller types once the node waits for input, a key at a time.
    std::string keys_when_waiting;

    // Mon 21 Sep 2026 14:13:20 UTC.
    static constexpr time_t START_TIME = 1790000000;

    void SetUp() override
    {
        init_run_state(state);
        previous_state = set_run_state(&state);
        wire_node_program();
        state.config.port = 0;
        state.config.input_timeout = 5;
        state.config.hidden_char = '*';
        state.runopts.activity = 108;
        state.runopts.term_rows = 25;
        state.session.user.screen_lines = 24;
        state.node_number = 1;
        set_caller(TERM_ANSI);

        install_manual_clock(&clock, START_TIME);
        active() = this;
        WAITHOST host = WAITHOST_SYSTEM;
        host.poll = poll_as_the_caller;
        install_wait_host(host);
        bios_keyboard_attach(-1);
        bios_flush_keys();

        render_set_headless(1);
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
        active() = nullptr;
        free_prompts();
        set_prompt_random(nullptr);
        remove_fossil_service();
        win_close_all();
        install_wait_host(WAITHOST_SYSTEM);
        set_host_clock(nullptr);
        // Stand-ins a test installed give way to the program's own tables.
        wire_node_program();
        set_run_state(previous_state);
    }

    static SessionCall*& active()
    {
        static SessionCall* test = nullptr;
        return test;
    }

    // The idle loop's poll(): a queued key arrives, or else nothing does and
    // the clock moves on by the time the loop meant to sleep.
    static int poll_as_the_caller(pollfd*, nfds_t, int timeout_ms)
    {
        SessionCall* t = active();
        if (!t) return 0;
        if (!t->keys_when_waiting.empty()) {
            t->type(t->keys_when_waiting.substr(0, 1));
            t->keys_when_waiting.erase(0, 1);
            return 0;
        }
        advance_manual_clock(&t->clock, timeout_ms > 0 ? timeout_ms : 1);
        return 0;
    }

    void set_caller(int term)
    {
        state.session.mode = MODE_CALLER_INPUT | MODE_CALLER_OUTPUT;
        set_session_emulation(state.session, static_cast<uint16_t>(term));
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
            out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        }
        return out;
    }

    // What sent() gives without the colour sequences: the text alone.
    std::string text_sent()
    {
        std::string raw = sent();
        std::string out;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\033' && i + 1 < raw.size() && raw[i + 1] == '[') {
                size_t j = i + 2;
                while (j < raw.size() && !std::isalpha(static_cast<unsigned char>(raw[j]))) ++j;
                if (j < raw.size() && raw[j] == 'm') {
                    i = j;
                    continue;
                }
            }
            out += raw[i];
        }
        return out;
    }

    void type(const std::string& bytes) { feed_script_line(&line, bytes.data(), static_cast<int>(bytes.size())); }
    void type_when_waiting(const std::string& keys) { keys_when_waiting = keys; }

    void drop_carrier() { set_script_signals(&line, LINE_CTS | LINE_DSR); }

    WINDOW* term() { return win_find(term_id); }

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
