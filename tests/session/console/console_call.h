// A call as the sysop's console meets it: the data tree as drive C: and the
// current directory (where the sysop's file names are looked up), a
// caller with ANSI at the menu prompt.
#pragma once

#include <unistd.h>

#include <string>

#include "platform/fileio/activity.h"
#include "platform/input/bios_keys.h"
#include "platform/terminal/terminal_codes.h"
#include "session/editors/user_editor.h"
#include "tests/support/session_call.h"

// Closes the sysop's user editor the sysop's way, whatever it holds: the
// first ESC ends a question for a user's name, if one is asked, the next
// closes the panel. Its EVT_CLOSE leaves a panel with changes open, and
// the next test's windows would then meet a panel whose window is gone.
inline void close_user_editor()
{
    user_editor_handler(BIOS_KEY_ESC);
    user_editor_handler(BIOS_KEY_ESC);
}

class ConsoleCall : public SessionCall {
protected:
    std::string cwd;

    void start_console_call(const char* drive_name)
    {
        use_temp_drive(drive_name);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        cwd = here;
        ASSERT_EQ(chdir(root.c_str()), 0);
        state.runopts.activity = ACT_MENU_PROMPT;
        set_caller(TERM_ANSI);
    }
    void TearDown() override
    {
        if (!cwd.empty()) {
            EXPECT_EQ(chdir(cwd.c_str()), 0);
        }
        SessionCall::TearDown();
    }
};
