// A caller on a scripted serial line behind the host FOSSIL service, with
// the terminal window open on a headless screen and a clock that moves only
// when the code under test sleeps or waits. It opens on the run records in
// force, through the platform's own view of them (run_config() and the
// like): a platform test puts its PLATFORMRECORDS in place first
// (tests/support/platform_call.h), a session test its RUNSTATE
// (tests/support/session_call.h). Keys queued with type_when_waiting reach
// the line one at a time, each when the code next sleeps waiting for input.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "layouts/config.h"
#include "layouts/session.h"
#include "platform/context/run_records.h"
#include "platform/fileio/activity.h"
#include "platform/host/host_clock.h"
#include "platform/screen/render.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/script_line.h"
#include "platform/terminal/output_engine.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_codes.h"
#include "tests/support/idle_clock.h"

class LineCall : public ::testing::Test {
protected:
    MANUALCLOCK clock{};
    LINE line{};
    int term_id = -1;

    // Mon 21 Sep 2026 14:13:20 UTC.
    static constexpr time_t START_TIME = 1790000000;

    void SetUp() override
    {
        CONFIG& config = run_config();
        config.port = 0;
        config.input_timeout = 5;
        config.hidden_char = '*';
        run_options().activity = ACT_MENU;
        run_options().term_rows = 25;
        run_session().event_time = EVENT_TIME_NONE;
        run_session().user.screen_lines = 24;
        set_caller(TERM_ANSI);

        active() = this;
        start_idle_clock(clock, START_TIME, poll_as_the_caller);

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
        remove_fossil_service();
        win_close_all();
        stop_idle_clock();
        active() = nullptr;
    }

    // The idle loop's poll(): a queued key arrives, or else nothing does and
    // the clock moves on as idle_poll moves it.
    static int poll_as_the_caller(pollfd* fds, nfds_t count, int timeout_ms)
    {
        LineCall* t = active();
        if (t && !t->keys_when_waiting.empty()) {
            t->type(t->keys_when_waiting.substr(0, 1));
            t->keys_when_waiting.erase(0, 1);
            return 0;
        }
        return idle_poll(fds, count, timeout_ms);
    }

    static void set_caller(int term)
    {
        run_session().mode = MODE_CALLER_INPUT | MODE_CALLER_OUTPUT;
        set_session_emulation(run_session(), static_cast<uint16_t>(term));
    }

    static void set_local_call()
    {
        run_session().mode = MODE_LOCAL;
        set_session_emulation(run_session(), TERM_ANSI);
    }

    // ---- the caller --------------------------------------------------------

    // Everything the caller has received since the last call.
    std::string sent()
    {
        drain();
        std::string out;
        out.swap(pending);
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

    // Everything the caller has received since the start or the last
    // forget_received(), whether sent() took it or not.
    const std::string& received()
    {
        drain();
        return history;
    }
    void forget_received()
    {
        drain();
        history.clear();
    }

    void type(const std::string& bytes) { feed_script_line(&line, bytes.data(), static_cast<int>(bytes.size())); }
    // What the caller types once the code waits for input, a key at a time.
    void type_when_waiting(const std::string& keys) { keys_when_waiting = keys; }

    void drop_carrier() { set_script_signals(&line, LINE_CTS | LINE_DSR); }

    // The caller answers as the prompts arrive: pairs of (what the program
    // sends last, what the caller types then).
    void answers(const std::vector<std::pair<std::string, std::string>>& steps)
    {
        std::string script;
        for (const auto& [expect, send] : steps)
            script += "expect " + escaped(expect) + "\nsend " + escaped(send) + "\n";
        ASSERT_EQ(load_line_script(&line, script.c_str()), 0);
    }

    // A line script of the scripted line's own steps (expect, send,
    // carrier, cts), run as the program's output arrives.
    void play(const std::string& script) { ASSERT_EQ(load_line_script(&line, script.c_str()), 0) << script; }

    // ---- the local screen ----------------------------------------------------

    WINDOW* term() { return win_find(term_id); }

public:
    static char cell_char(WINDOW* w, int row, int col)
    {
        return static_cast<char>(w->cells[(row * w->buf_cols + col) * 2]);
    }
    static uint8_t cell_attr(WINDOW* w, int row, int col) { return w->cells[(row * w->buf_cols + col) * 2 + 1]; }
    // A row of a window's buffer without its trailing blanks.
    static std::string row_text(WINDOW* w, int row)
    {
        std::string s;
        for (int c = 0; c < w->buf_cols; ++c) s += cell_char(w, row, c);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

private:
    std::string keys_when_waiting;
    std::string pending;  // received and not yet taken by sent()
    std::string history;  // received since forget_received()

    static LineCall*& active()
    {
        static LineCall* test = nullptr;
        return test;
    }

    void drain()
    {
        fossil_out_empty();  // the service moves queued bytes to the line
        uint8_t buf[4096];
        for (;;) {
            int n = take_script_output(&line, buf, sizeof buf);
            if (n <= 0) break;
            pending.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
            history.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        }
    }

    // Text as the line script writes it: a backslash doubled, a control or
    // non-ASCII byte as \xHH.
    static std::string escaped(const std::string& text)
    {
        std::string out;
        for (unsigned char c : text) {
            if (c == '\\') {
                out += "\\\\";
            } else if (c < 0x20 || c >= 0x7F) {
                char b[8];
                std::snprintf(b, sizeof b, "\\x%02X", c);
                out += b;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out;
    }
};
