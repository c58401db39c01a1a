#pragma once
// A caller on a scripted line (the terminal test fixture) with a system and
// screens directory of its own holding menus compiled from source text.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/dos_path.h"
#include "session/dispatch/dispatch.h"
#include "session/menufiles/menu_source.h"
#include "session/menus/menus.h"
#include "layouts/text_field.h"
#include "tests/platform/terminal/terminal_fixture.h"

class MenuCallTest : public TerminalTest {
protected:
    std::string dir;
    static std::vector<int>& prompts()
    {
        static std::vector<int> p;
        return p;
    }

    void SetUp() override
    {
        TerminalTest::SetUp();
        char tmpl[] = "/tmp/vl-menucall-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(set_drive_root('C', dir.c_str()), 0);
        set_text_field(state.config.system_dir, "C:\\");
        set_text_field(state.config.screens_dir, "C:\\");
        set_text_field(state.config.temp_dir, "C:\\");
        state.config.input_timeout = 1;
        state.session.user.online_sl = 10;
        set_text_field(state.session.user.alias, "Tester");
        state.session.record_index = 0;
        state.session.time_limit = 3600;
        state.session.logon_time = static_cast<int32_t>(START_TIME);
        prompts().clear();
        terminal_hooks.print_prompt = [](uint16_t n) { prompts().push_back(n); };
        clear_help_queue();
        clear_help_flags();
        free_gosub_stack();
        set_area_select_hooks(nullptr);
    }

    void TearDown() override
    {
        free_gosub_stack();
        clear_help_queue();
        TerminalTest::TearDown();
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    void compile(const std::string& source)
    {
        MENUSOURCE* menus = nullptr;
        char error[160];
        ASSERT_EQ(parse_menu_source(source.c_str(), &menus, error, sizeof error), 0) << error;
        ASSERT_EQ(compile_menu_source(menus, error, sizeof error), 0) << error;
        free_menu_source(menus);
    }

    std::string read_file(const std::string& name) const
    {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void write_file(const std::string& name, const std::string& text) const
    {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out << text;
    }

    // The texts of the caller-log lines, in order (the part after the
    // time stamp, node and alias).
    std::vector<std::string> logged() const
    {
        std::vector<std::string> out;
        std::string log = read_file("log.asc");
        size_t pos = 0;
        while (pos < log.size()) {
            size_t nl = log.find('\n', pos);
            std::string line = log.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t tag = line.find("Tester ");
            if (tag != std::string::npos) out.push_back(line.substr(tag + 7));
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        return out;
    }

    // Runs the named menu as a nested loop until it returns or the input
    // runs out (the idle time-out ends the call).
    void run(const char* menu)
    {
        set_text_field(state.session.menu_name, menu);
        run_menu_loop(MENU_LOOP_NESTED);
    }
};
