// A caller on a scripted line (see the session utilities' fixture) with a
// user base of its own on drive C: and the logon's seams recorded.
#pragma once

#include "tests/session/paths/terminal_call_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fileio/activity.h"
#include "platform/fileio/fileio_hooks.h"
#include "platform/host/dos_path.h"
#include "session/logon/logon.h"
#include "session/logon/logon_hooks.h"
#include "session/records/run_state_hooks.h"
#include "session/records/session_reset.h"
#include "layouts/text_field.h"
#include "session/sacs/sacs.h"
#include "session/users/user_password.h"
#include "session/users/users.h"
#include "tests/support/temp_drive.h"

struct LogonSeen {
    int hangups = 0;
    std::vector<std::string> posts;
    std::vector<int> settings;
    std::string menu_run;
    void (*new_user_menu)() = nullptr;
};
inline LogonSeen seen;

// Questions are answered by the caller: Y (or Enter on a Yes default) is yes.
inline int caller_yes_no(int prompt, int default_answer)
{
    out_printf("[Q%d]", prompt);
    for (;;) {
        uint8_t c = get_char();
        if (run_state().session.logged_off) return 0;
        if (c == 'y' || c == 'Y') return 1;
        if (c == 'n' || c == 'N') return 0;
        if (c == '\r') return default_answer;
    }
}
inline void shown_prompt(uint16_t n) { out_printf("[P%d]", n); }
inline void shown_input_prompt(int n) { out_printf("[P%d]", n); }
inline void no_screen(const char*) {}
inline void shown_prompt_value(int n, long v) { out_printf("[P%d:%ld]", n, v); }
inline void recorded_hangup() { ++seen.hangups; }
inline void recorded_post(const char* options, int mode)
{
    seen.posts.push_back(std::string(options) + " mode " + std::to_string(mode));
}
inline int16_t recorded_setting(const char*, uint16_t n)
{
    seen.settings.push_back(n);
    return 0;
}
inline void recorded_menu(const char* name)
{
    seen.menu_run = name;
    if (seen.new_user_menu) seen.new_user_menu();
}

class LogonCall : public TerminalCall {
protected:
    std::string root;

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
        install_run_state_file_hooks();
        install_logon_hooks();
        terminal_hooks.print_prompt = shown_prompt;
        SESSUTILHOOKS s{};
        s.prompt_yes_no = caller_yes_no;
        set_sessutil_hooks(&s);
        seen = LogonSeen{};
        set_logon_hooks(nullptr);
        LOGONHOOKS h{};
        h.print_input_prompt = shown_input_prompt;
        h.print_prompt_value = shown_prompt_value;
        h.display_file = no_screen;
        h.hang_up = recorded_hangup;
        h.post_message = recorded_post;
        h.change_user_setting = recorded_setting;
        h.run_menu = recorded_menu;
        set_logon_hooks(&h);
        set_password_hash_cost(1, 8192);
        set_command_line_alias(nullptr);
        forget_user_index();
    }
    void TearDown() override
    {
        forget_user_index();
        set_password_hash_cost(0, 0);
        set_logon_hooks(nullptr);
        set_session_reset_hooks(nullptr);
        set_fileio_hooks(nullptr);
        set_command_line_alias(nullptr);
        unmap_temp_drive('C', root);
        TerminalCall::TearDown();
    }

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
