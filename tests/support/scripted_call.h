// A fixture base for tests of session code and above: the node program's
// own wiring, a caller on a scripted serial line behind the host FOSSIL
// service, the terminal window open on a headless screen, a data tree of
// the test's own as drive C: and a clock that moves only when the code
// under test sleeps or waits. Tests put in only what they must control on
// top of it: files, prompts, keys, a stand-in for one provider.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/vlnr/wiring.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/host/host_clock.h"
#include "platform/input/bios_keyboard.h"
#include "platform/input/wait_event.h"
#include "platform/screen/window.h"
#include "platform/serial/fossil.h"
#include "platform/serial/fossil_service.h"
#include "platform/serial/script_line.h"
#include "platform/terminal/outstate.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_codes.h"
#include "session/prompts/prompt_store.h"
#include "session/runstate.h"
#include "tests/support/temp_drive.h"

class ScriptedCall : public ::testing::Test {
protected:
    RUNSTATE state{};
    MANUALCLOCK clock{};
    LINE line{};
    int term_id = -1;
    std::string root;  // host path of drive C:

    static constexpr time_t START_TIME = 1790000000;

    void SetUp() override
    {
        use_utc_time();
        init_run_state(state);
        previous_state_ = set_run_state(&state);
        wire_node_program();

        root = map_temp_drive('C', "call");
        ASSERT_FALSE(root.empty());
        set_text_field(state.config.system_dir, "C:\\");
        set_text_field(state.config.temp_dir, "C:\\");
        set_text_field(state.config.screens_dir, "C:\\");
        set_text_field(state.config.msgbase_dir, "C:\\");
        state.config.port = 0;
        state.config.input_timeout = 5;
        state.config.hidden_char = '*';
        state.runopts.activity = ACT_MENU;
        state.runopts.term_rows = 25;
        state.session.event_time = -1;
        state.session.user.screen_lines = 24;
        state.node_number = 1;
        set_caller(TERM_ANSI);

        install_manual_clock(&clock, START_TIME);
        clock_slot() = &clock;
        WAITHOST host = WAITHOST_SYSTEM;
        host.poll = advance_on_poll;
        install_wait_host(host);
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
        pending_.clear();
        history_.clear();
    }

    void TearDown() override
    {
        free_prompts();
        remove_fossil_service();
        win_close_all();
        install_wait_host(WAITHOST_SYSTEM);
        set_host_clock(nullptr);
        clock_slot() = nullptr;
        set_run_state(previous_state_);
        // Stand-ins a test installed go; the platform sees the program's
        // records again.
        wire_node_program();
        if (!root.empty()) unmap_temp_drive('C', root);
    }

    // poll() of the idle loop: nothing arrives, the clock moves on by the
    // time the loop meant to sleep.
    static int advance_on_poll(pollfd*, nfds_t, int timeout_ms)
    {
        if (MANUALCLOCK* c = clock_slot()) advance_manual_clock(c, timeout_ms > 0 ? timeout_ms : 1);
        return 0;
    }

    void set_caller(int term)
    {
        state.session.mode = MODE_CALLER_INPUT | MODE_CALLER_OUTPUT;
        set_session_emulation(state.session, static_cast<uint16_t>(term));
    }

    // ---- the caller --------------------------------------------------------

    // Everything the caller has received since the last call.
    std::string sent()
    {
        drain();
        std::string out;
        out.swap(pending_);
        return out;
    }

    void type(const std::string& bytes) { feed_script_line(&line, bytes.data(), static_cast<int>(bytes.size())); }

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

    WINDOW* term() { return win_find(term_id); }

    // ---- prompts -------------------------------------------------------------

    // A prompt store in which prompt n shows "[Pn]"; a prompt of yes_no asks
    // "[Qn]" and takes Y or N (Enter as the mode says). What the caller was
    // shown is then read off the received text.
    void load_numbered_prompts(std::initializer_list<int> yes_no = {})
    {
        std::set<int> questions(yes_no);
        std::string text;
        for (uint16_t n = 0; n < PROMPT_COUNT; ++n) {
            if (std::strcmp(prompt_name(n), BLANK_PROMPT_NAME) == 0) continue;
            std::string number = std::to_string(n);
            if (questions.count(n))
                text += ":" + std::string(prompt_name(n)) + ":YN\r\n[Q" + number + "]\r\n";
            else
                text += ":" + std::string(prompt_name(n)) + ":[P" + number + "]\r\n";
        }
        put("PROMPTS.NUM", text);
        ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    }

    // The numbers of the prompts shown since the start or the last
    // forget_shown(), in order ("[Pn]" and "[Qn]" alike).
    std::vector<int> shown_prompts()
    {
        drain();
        std::vector<int> out;
        for (size_t at = 0; at < history_.size(); ++at) {
            if (history_[at] != '[' || at + 2 >= history_.size()) continue;
            if (history_[at + 1] != 'P' && history_[at + 1] != 'Q') continue;
            char* end = nullptr;
            long n = std::strtol(history_.c_str() + at + 2, &end, 10);
            if (end != history_.c_str() + at + 2 && *end == ']') out.push_back(static_cast<int>(n));
        }
        return out;
    }
    void forget_shown()
    {
        drain();
        history_.clear();
    }

    // ---- the data tree -------------------------------------------------------

    std::string file(const std::string& rel) const { return read_host_file(root + "/" + rel, ""); }
    void put(const std::string& rel, const std::string& bytes) const
    {
        ASSERT_TRUE(write_host_file(root + "/" + rel, bytes)) << rel;
    }
    bool exists(const std::string& rel) const { return access((root + "/" + rel).c_str(), F_OK) == 0; }

    // The texts of the caller-log lines of log.asc in the system directory
    // (rel: its host path under C:), after the time stamp, the node and the
    // caller's alias.
    std::vector<std::string> caller_log(const std::string& rel = "log.asc") const
    {
        std::vector<std::string> out;
        std::string log = file(rel);
        std::string alias = state.session.user.alias;
        size_t pos = 0;
        while (pos < log.size()) {
            size_t nl = log.find('\n', pos);
            std::string l = log.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            if (!l.empty() && l.back() == '\r') l.pop_back();
            // "MM-DD-YY HH:MM:SS VLnn " comes first.
            if (l.size() > 23 && l.compare(18, 2, "VL") == 0) {
                std::string text = l.substr(23);
                if (!alias.empty() && text.compare(0, alias.size() + 1, alias + " ") == 0)
                    text = text.substr(alias.size() + 1);
                out.push_back(text);
            }
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        return out;
    }

private:
    RUNSTATE* previous_state_ = nullptr;
    std::string pending_;  // received and not yet taken by sent()
    std::string history_;  // received since forget_shown()

    static MANUALCLOCK*& clock_slot()
    {
        static MANUALCLOCK* slot = nullptr;
        return slot;
    }

    void drain()
    {
        fossil_out_empty();  // the service moves queued bytes to the line
        uint8_t buf[4096];
        for (;;) {
            int n = take_script_output(&line, buf, sizeof buf);
            if (n <= 0) break;
            pending_.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
            history_.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
        }
    }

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
