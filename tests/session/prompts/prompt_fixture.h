// A caller on a scripted line with the node program's wiring (see
// tests/support/session_call.h), a fresh drive C: holding the system and
// screens directories and a scripted random source for the choices of the
// prompt layer.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/dos_path.h"
#include "session/prompts/display_files.h"
#include "session/prompts/paging.h"
#include "session/prompts/prompt_input.h"
#include "session/prompts/prompt_output.h"
#include "session/prompts/prompt_store.h"
#include "tests/support/session_call.h"

class PromptTest : public SessionCall {
protected:
    // The draws the scripted random source hands out, in turn (0-based);
    // 0 once they are used up.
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

    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("prompts");
        std::filesystem::create_directory(root + "/SYS");
        std::filesystem::create_directory(root + "/SCREENS");
        std::strcpy(state.config.system_dir, "C:\\SYS");
        std::strcpy(state.config.screens_dir, "C:\\SCREENS\\");
        std::strcpy(state.config.board_name, "Velnor Test");
        std::strcpy(state.config.sysop_name, "Sy Sop");
        for (int i = 0; i < COLOR_COUNT; ++i) state.config.colors[i] = 0x07;
        state.session.user.online_sl = 10;
        set_message_codes_allowed(0);
        draws().clear();
        set_prompt_random(scripted_random);
    }

    std::string host(const std::string& name) const { return root + "/" + name; }
    int load(const std::string& text)
    {
        put("SYS/PROMPTS.TXT", text);
        return load_prompts();
    }
};
