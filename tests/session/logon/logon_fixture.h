// A caller on a scripted line under the node program's wiring (see
// tests/support/session_call.h) with a user base of its own on drive C: and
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
#include "session/users/users.h"
#include "store/users/user_password.h"
#include "tests/support/member_board.h"

struct LogonSeen {
    std::vector<std::string> posts;
    std::vector<int> settings;
    std::string menu_run;
    void (*new_user_menu)() = nullptr;
};
inline LogonSeen seen;

class LogonCall : public TerminalCall {
protected:
    // The yes/no questions among the prompts: their keys are Y and N (the
    // more prompt's third key C is non-stop).
    static const std::set<int>& yes_no_prompts()
    {
        static const std::set<int> NUMBERS = {0, 1, 3, 14, 49, 69, 93, 94};
        return NUMBERS;
    }
    // Prompts printed with one value (print_prompt_fmt): [P<number>:<value>].
    static const std::set<int>& value_prompts()
    {
        static const std::set<int> NUMBERS = {42, 98};
        return NUMBERS;
    }

    void SetUp() override
    {
        TerminalCall::SetUp();
        use_temp_drive("logon");
        open_member_board(state, root);
        state.runopts.activity = ACT_CONNECT;
        state.session.logged_off = 0;
        put("SYS/PROMPTS.TXT", numbered_prompt_text(yes_no_prompts(), value_prompts()));
        ASSERT_EQ(load_prompts(), PROMPTLOAD_OK);
        // The node has written today's statistics before the call, as it
        // does when it starts to wait: the logoff's update is no day rollover.
        reset_sysstat_state();
        update_sysstat(1);
        seen = LogonSeen{};
    }
    void TearDown() override
    {
        close_member_board();
        reset_sysstat_state();
        TerminalCall::TearDown();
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

    void touch(const std::string& name, time_t when) const
    {
        struct timespec t[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, (root + "/" + name).c_str(), t, 0);
    }
    USERREC stored(long index) const { return user_record(file("SYS/USERREC"), index); }
    size_t stored_count() const { return file("SYS/USERREC").size() / sizeof(USERREC); }
};
