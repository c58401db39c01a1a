// A chat between a caller on a scripted line and the sysop at the console:
// the program's wiring, every prompt shown as [P<number>], and a script of
// steps handed in one at a time whenever the code waits for input. A step
// is what the caller types (bytes on the line), a key the sysop presses,
// or a stretch of time that passes.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/input/bios_keyboard.h"
#include "store/records/runstate.h"
#include "tests/support/session_call.h"

struct CHATSTEP {
    std::string caller;          // bytes the caller types
    int sysop_key;               // a key at the console (0: none)
    int64_t wait_ms;             // time that passes first
    bool hang_up;                // the caller's carrier drops
    std::function<void()> look;  // the test looks at the screen then
};

class ChatCall : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("chat");
        load_numbered_prompts({PROMPT_SEND_FEEDBACK});
        set_text_field(state.config.sysop_name, "Ann Sysop");
        set_text_field(state.session.user.alias, "Carl Caller");
        state.config.input_timeout = 30;
        for (int i = 0; i < COLOR_COUNT; ++i) state.config.colors[i] = 7;
        state.config.colors[COLOR_SYSOP_CHAT] = 0x0E;
        state.config.colors[COLOR_USER_CHAT] = 0x0B;
        state.runopts.activity = ACT_MENU;
        state.runopts.saved_activity = ACT_MENU;
        state.session.logon_time = static_cast<int32_t>(START_TIME);
        current() = this;
        use_poll(poll_steps);
    }
    void TearDown() override
    {
        current() = nullptr;
        SessionCall::TearDown();
    }

    void caller(const std::string& bytes) { steps.push_back({bytes, 0, 0, false, nullptr}); }
    void sysop(int key) { steps.push_back({"", key, 0, false, nullptr}); }
    void hang_up() { steps.push_back({"", 0, 0, true, nullptr}); }
    // The local screen's rows kept as they are once every earlier step has
    // been taken.
    void look()
    {
        steps.push_back({"", 0, 0, false, [this] { seen = rows_now(); }});
    }
    void sysop_types(const std::string& text)
    {
        for (unsigned char c : text) sysop(c);
    }
    void pass_ms(int64_t ms) { steps.push_back({"", 0, ms, false, nullptr}); }

    // The local copy of the caller's screen, row r (1-based), without its
    // trailing blanks.
    std::string screen_row(int r) { return row_text(term(), r - 1); }
    bool screen_has(const std::string& text)
    {
        for (int r = 0; r < term()->buf_rows; ++r)
            if (row_text(term(), r).find(text) != std::string::npos) return true;
        return false;
    }
    // Rows of the local screen, for failure messages.
    std::string screen()
    {
        std::string out;
        for (int r = 0; r < term()->buf_rows; ++r) out += row_text(term(), r) + "\n";
        return out;
    }

    std::vector<std::string> rows_now()
    {
        std::vector<std::string> out;
        for (int r = 0; r < term()->buf_rows; ++r) out.push_back(row_text(term(), r));
        return out;
    }
    // Row r (1-based) of what look() kept.
    std::string seen_row(int r) const { return size_t(r) <= seen.size() ? seen[size_t(r) - 1] : ""; }
    std::string seen_rows() const
    {
        std::string out;
        for (const std::string& r : seen) out += r + "\n";
        return out;
    }

    std::deque<CHATSTEP> steps;
    std::vector<std::string> seen;

private:
    static ChatCall*& current()
    {
        static ChatCall* test = nullptr;
        return test;
    }

    static int poll_steps(pollfd* fds, nfds_t count, int timeout_ms)
    {
        ChatCall* t = current();
        if (t && !t->steps.empty()) {
            CHATSTEP s = t->steps.front();
            t->steps.pop_front();
            if (s.wait_ms) advance_manual_clock(&t->clock, s.wait_ms);
            if (!s.caller.empty()) t->type(s.caller);
            if (s.sysop_key) bios_stuff_key(static_cast<uint16_t>(s.sysop_key));
            if (s.hang_up) t->drop_carrier();
            if (s.look) s.look();
            return 0;
        }
        return idle_poll(fds, count, timeout_ms);
    }
};
