#pragma once
// A caller on a scripted line, wired as the node program, with a system and
// screens directory of its own holding menus compiled from source text and
// a prompt store in which prompt n shows "[Pn]".

#include <cstdlib>
#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_source.h"
#include "session/menus/menus.h"
#include "tests/support/session_call.h"

class MenuCallTest : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("menus");
        load_numbered_prompts();
        state.config.input_timeout = 1;
        state.session.user.online_sl = 10;
        set_text_field(state.session.user.alias, "Tester");
        state.session.record_index = 0;
        state.session.time_limit = 3600;
        state.session.logon_time = static_cast<int32_t>(START_TIME);
        clear_help_queue();
        clear_help_flags();
        free_gosub_stack();
    }

    void TearDown() override
    {
        free_gosub_stack();
        clear_help_queue();
        SessionCall::TearDown();
    }

    void compile(const std::string& source)
    {
        MENUSOURCE* menus = nullptr;
        char error[160];
        ASSERT_EQ(parse_menu_source(source.c_str(), &menus, error, sizeof error), 0) << error;
        ASSERT_EQ(compile_menu_source(menus, error, sizeof error), 0) << error;
        free_menu_source(menus);
    }

    std::string read_file(const std::string& name) const { return file(name); }
    void write_file(const std::string& name, const std::string& text) const { put(name, text); }

    // The texts of the caller-log lines, in order (the part after the
    // time stamp, node and alias).
    std::vector<std::string> logged() const { return caller_log(); }

    // Runs the named menu as a nested loop until it returns or the input
    // runs out (the idle time-out ends the call).
    void run(const char* menu)
    {
        set_text_field(state.session.menu_name, menu);
        run_menu_loop(MENU_LOOP_NESTED);
    }
};
