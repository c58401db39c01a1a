// A caller on a scripted line (the terminal fixture) with a fresh drive C:
// holding the system and screens directories, the session utilities and
// this module's hooks installed, TZ=UTC and a scripted random source.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/dos_path.h"
#include "session/paths/paging.h"
#include "session/paths/sessutil_hooks.h"
#include "session/prompts/display_files.h"
#include "session/prompts/prompt_hooks.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/prompts/prompt_store.h"
#include "tests/platform/terminal/terminal_fixture.h"
#include "tests/support/temp_drive.h"

class PromptTest : public TerminalTest {
protected:
    std::string root;

    // The draws the scripted random source hands out, in turn (0-based).
    static std::vector<uint32_t>& draws()
    {
        static std::vector<uint32_t> d;
        return d;
    }
    static uint32_t scripted_random(uint32_t n)
    {
        if (draws().empty()) return 0;
        uint32_t v = draws().front();
        draws().erase(draws().begin());
        return v % n;
    }
    // The SACS seam: a condition "sNN" holds when the online level is at
    // least NN; "T" always holds, "F" never.
    static int fake_sacs(const char* cond)
    {
        if (cond[0] == 'T') return 1;
        if (cond[0] == 's' || cond[0] == 'S') return run_state().session.user.online_sl >= std::atoi(cond + 1);
        return 0;
    }
    static int fake_sacs_test(const char* cond, int) { return fake_sacs(cond); }

    void SetUp() override
    {
        TerminalTest::SetUp();
        use_utc_time();
        root = map_temp_drive('C', "prompts");
        ASSERT_FALSE(root.empty());
        std::filesystem::create_directory(root + "/SYS");
        std::filesystem::create_directory(root + "/SCREENS");
        std::strcpy(state.config.system_dir, "C:\\SYS");
        std::strcpy(state.config.screens_dir, "C:\\SCREENS\\");
        std::strcpy(state.config.board_name, "Velnor Test");
        std::strcpy(state.config.sysop_name, "Sy Sop");
        for (int i = 0; i < COLOR_COUNT; ++i) state.config.colors[i] = 0x07;
        state.session.user.online_sl = 10;
        install_sessutil_terminal_hooks();
        set_sessutil_hooks(nullptr);
        install_prompt_hooks();
        set_prompt_hooks(nullptr);
        PROMPTHOOKS h{};
        h.random_below = scripted_random;
        h.sacs_evaluate = fake_sacs;
        h.sacs_test = fake_sacs_test;
        set_prompt_hooks(&h);
        set_message_codes_allowed(0);
        draws().clear();
    }

    // Keys the caller types only once the node waits for a key (after a
    // prompt is on the screen), through the idle loop's poll.
    static PromptTest*& waiting_test()
    {
        static PromptTest* t = nullptr;
        return t;
    }
    std::string keys_when_waiting;
    static int type_on_wait(pollfd* fds, nfds_t n, int timeout_ms)
    {
        PromptTest* t = waiting_test();
        if (t && !t->keys_when_waiting.empty()) {
            t->type(t->keys_when_waiting.substr(0, 1));
            t->keys_when_waiting.erase(0, 1);
            return 0;
        }
        return advance_on_poll(fds, n, timeout_ms);
    }
    void type_when_waiting(const std::string& keys)
    {
        keys_when_waiting = keys;
        waiting_test() = this;
        input_hooks.poll = type_on_wait;
    }

    void TearDown() override
    {
        waiting_test() = nullptr;
        free_prompts();
        set_prompt_hooks(nullptr);
        set_sessutil_hooks(nullptr);
        unmap_temp_drive('C', root);
        TerminalTest::TearDown();
    }

    std::string host(const std::string& name) const { return root + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(host(name), std::ios::binary);
        out << bytes;
    }
    std::string slurp(const std::string& name) const
    {
        std::ifstream in(host(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    int load(const std::string& text)
    {
        put("SYS/PROMPTS.TXT", text);
        return load_prompts();
    }
    // The caller's bytes with colour sequences left out: the text alone.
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
};
