// A caller on a scripted line under the node program's wiring (see the
// session utilities' fixture) with a user base of its own on drive C: and
// a prompt file that shows every prompt as [P<number>] and asks each yes/no
// question as [Q<number>] (Y yes, N no). What the logon asks of the message
// base, the caller's settings and the menus is recorded by a stand-in for
// that one provider when a test asks for it.
#pragma once

#include "tests/session/paths/terminal_call_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/host/dos_path.h"
#include "session/logon/logon.h"
#include "session/logon/session_reset.h"
#include "session/prompts/prompt_store.h"
#include "session/providers/caller_extras.h"
#include "session/providers/menu_engine.h"
#include "session/providers/message_base.h"
#include "session/sacs/sacs.h"
#include "session/stats/sysstat_file.h"
#include "session/users/user_password.h"
#include "session/users/users.h"
#include "tests/support/temp_drive.h"

struct LogonSeen {
    std::vector<std::string> posts;
    std::vector<int> settings;
    std::string menu_run;
    void (*new_user_menu)() = nullptr;
};
inline LogonSeen seen;

class LogonCall : public TerminalCall {
protected:
    std::string root;

    // The yes/no questions among the prompts: their keys are Y and N (the
    // more prompt's third key C is non-stop).
    static const std::set<uint16_t>& yes_no_prompts()
    {
        static const std::set<uint16_t> NUMBERS = {0, 1, 3, 14, 49, 69, 93, 94};
        return NUMBERS;
    }
    // Prompts printed with one value (print_prompt_fmt): [P<number>:<value>].
    static const std::set<uint16_t>& value_prompts()
    {
        static const std::set<uint16_t> NUMBERS = {42, 98};
        return NUMBERS;
    }
    // The prompt file: every internal prompt by its number.
    static std::string numbered_prompts()
    {
        std::string text;
        for (uint16_t n = 0; n < PROMPT_COUNT; ++n) {
            if (is_blank_prompt(n)) continue;
            std::string number = std::to_string(n);
            text += std::string(":") + prompt_name(n) + ":";
            if (yes_no_prompts().count(n))
                text += (n == 1 ? "YNC" : "YN") + std::string("\r\n[Q") + number + "]\r\n";
            else if (value_prompts().count(n))
                text += "[P" + number + ":/DATA]\r\n";
            else
                text += "[P" + number + "]\r\n";
        }
        return text;
    }

    void SetUp() override
    {
        TerminalCall::SetUp();
        use_utc_time();
        root = map_temp_drive('C', "logon");
        ASSERT_FALSE(root.empty());
        for (const char* d : {"/SYS", "/TMP", "/MSG", "/SCREENS"}) std::filesystem::create_directory(root + d);
        strcpy(state.config.system_dir, "C:\\SYS");
        strcpy(state.config.temp_dir, "C:\\TMP");
        strcpy(state.config.msgbase_dir, "C:\\MSG");
        strcpy(state.config.screens_dir, "C:\\SCREENS");
        strcpy(state.config.sysop_name, "Sy Sop");
        state.config.hidden_char = '*';
        state.config.password_tries = 3;
        state.config.invalid_pw_area = -1;
        state.config.feedback_pw_area = -1;
        state.config.flags = CFGF_ALLOW_ALIASES;
        state.config.input_timeout = 5;
        state.node_number = 0;
        state.runopts.activity = ACT_CONNECT;
        state.session.connect_rate = 28800;
        state.session.event_time = -1;
        state.session.logged_off = 0;
        put("SYS/PROMPTS.TXT", numbered_prompts());
        ASSERT_EQ(load_prompts(), PROMPTLOAD_OK);
        // The node has written today's statistics before the call, as it
        // does when it starts to wait: the logoff's update is no day rollover.
        reset_sysstat_state();
        update_sysstat(1);
        seen = LogonSeen{};
        set_password_hash_cost(1, 8192);
        set_command_line_alias(nullptr);
        forget_user_index();
    }
    void TearDown() override
    {
        forget_user_index();
        set_password_hash_cost(0, 0);
        set_command_line_alias(nullptr);
        reset_sysstat_state();
        TerminalCall::TearDown();
        unmap_temp_drive('C', root);
    }

    // The message base of the wiring, with the posts recorded instead.
    static void record_posts()
    {
        MESSAGEBASE t = message_base();
        t.post_message = [](const char* options, int mode) {
            seen.posts.push_back(std::string(options) + " mode " + std::to_string(mode));
            return 0;
        };
        install_message_base(t);
    }
    // The caller extras of the wiring, with the settings asked for recorded
    // instead of asked.
    static void record_settings()
    {
        CALLEREXTRAS t = caller_extras();
        t.change_user_setting = [](const char*, uint16_t n) {
            seen.settings.push_back(n);
            return int16_t(0);
        };
        install_caller_extras(t);
    }
    // The menu engine of the wiring, with the menu it is to run recorded and
    // seen.new_user_menu doing what the caller does there.
    static void record_menus()
    {
        MENUENGINE t = menu_engine();
        t.run_named_menu = [](const char* name) {
            seen.menu_run = name;
            if (seen.new_user_menu) seen.new_user_menu();
        };
        install_menu_engine(t);
    }
    // The node has let go of the line: DTR is down.
    bool hung_up() { return (script_output_signals(&line) & LINE_DTR) == 0; }

    // A complete user with a password, as registration leaves it.
    long add_member(const char* alias, const char* password, uint8_t sl = 10, uint16_t flags = 0)
    {
        USERREC u{};
        set_text_field(u.alias, alias);
        set_text_field(u.real_name, (std::string(alias) + " Real").c_str());
        set_text_field(u.phone, "5551234567");
        set_text_field(u.street, "1 Main St");
        set_text_field(u.city, "Springfield");
        set_text_field(u.state, "IL");
        set_text_field(u.zip, "62701");
        set_text_field(u.birthday, "01021980");
        u.screen_lines = 24;
        u.online_sl = u.actual_sl = sl;
        u.subscription_expiry = SUBSCRIPTION_NONE;
        u.flags = flags;
        if (password && set_user_password(&u, password) != 0) return -1;
        return add_user(&u);
    }
    // The caller answers as the prompts arrive: pairs of (what the program
    // sends last, what the caller types then).
    void answers(const std::vector<std::pair<std::string, std::string>>& steps)
    {
        std::string script;
        for (const auto& [expect, send] : steps)
            script += "expect " + escaped(expect) + "\nsend " + escaped(send) + "\n";
        ASSERT_EQ(load_line_script(&line, script.c_str()), 0);
    }
    static std::string escaped(const std::string& text)
    {
        std::string out;
        for (unsigned char c : text) {
            char b[8];
            if (c == '\\')
                out += "\\\\";
            else if (c < 0x20 || c >= 0x7F) {
                snprintf(b, sizeof b, "\\x%02X", c);
                out += b;
            } else
                out += static_cast<char>(c);
        }
        return out;
    }
    void touch(const std::string& name, time_t when) const
    {
        struct timespec t[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, (root + "/" + name).c_str(), t, 0);
    }
    std::string file(const std::string& name) const
    {
        std::ifstream in(root + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void put(const std::string& name, const std::string& text) const
    {
        std::ofstream(root + "/" + name, std::ios::binary) << text;
    }
    USERREC stored(long index) const
    {
        std::string b = file("SYS/USERREC");
        USERREC u{};
        if (b.size() >= static_cast<size_t>(index + 1) * sizeof u) memcpy(&u, b.data() + index * sizeof u, sizeof u);
        return u;
    }
    size_t stored_count() const { return file("SYS/USERREC").size() / sizeof(USERREC); }
};
