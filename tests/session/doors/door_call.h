// A caller on a scripted line of the node program's own wiring, with a data
// tree whose temporary directory is C:\TEMP\, and the tests' door program.
#pragma once

#include <sys/stat.h>

#include <string>

#include "layouts/text_field.h"
#include "tests/support/session_call.h"
#include "tests/support/short_program_name.h"

inline const std::string TEST_DOOR_BINARY = VL_BINARY_DIR "/bin/vl_test_door";

class DoorCall : public SessionCall {
protected:
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("doors");
        ASSERT_EQ(mkdir((root + "/TEMP").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/NODES").c_str(), 0700), 0);
        set_text_field(state.config.temp_dir, "C:\\TEMP\\");
        set_text_field(state.config.node_dir, "C:\\NODES\\");
        set_text_field(state.config.board_name, "Velnor Test Board");
        set_text_field(state.config.sysop_name, "Ann Sysop");
        state.config.baud_rate = 38400;
        state.session.connect_rate = 2400;
        state.session.logon_time = int32_t(START_TIME);
        state.session.time_limit = 3600;
        state.session.record_index = 3;
        USERREC& u = state.session.user;
        set_text_field(u.alias, "Smith Jones");
        set_text_field(u.real_name, "John Smith");
        set_text_field(u.city, "Springfield");
        set_text_field(u.state, "IL");
        set_text_field(u.phone, "5550001111");
        u.online_sl = u.actual_sl = 20;
        u.user_number = 41;
        u.calls = 1234;
        u.screen_lines = 24;
        // A guest is never written back: the tests need no user file.
        u.flags = USERF_GUEST;
        test_door = short_program_name(root, "door", TEST_DOOR_BINARY);
        ASSERT_NE(test_door, "");
    }

    // The tests' door program under a short name in the test's tree: a
    // program's path holds 127 characters.
    std::string test_door;

    // The door's own command line: the program, the temporary directory,
    // then mode, errorlevel and what else the test adds.
    std::string door(const std::string& rest) const { return test_door + " %D5 " + rest; }

    std::string temp_file(const std::string& name) const { return file("TEMP/" + name); }
};
