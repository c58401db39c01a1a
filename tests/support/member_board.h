// A board with a user base of its own that callers log on to or join, the
// members registration leaves in it, and the records of its user file read
// back as the tests check them.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "layouts/config.h"
#include "layouts/text_field.h"
#include "layouts/userrec.h"
#include "session/logon/logon.h"
#include "session/users/users.h"
#include "store/records/runstate.h"
#include "store/users/user_password.h"

// The board on drive C: (host path root): the system, temporary, message
// base and screens directories C:\SYS, C:\TMP, C:\MSG and C:\SCREENS,
// aliases allowed, three password tries, no areas for the mail of failed
// passwords and feedback, a single node (0) and a caller at 28800 bps. The
// password hash is cheap, so a suite stays fast.
inline void open_member_board(RUNSTATE& state, const std::string& root)
{
    for (const char* d : {"SYS", "TMP", "MSG", "SCREENS"}) std::filesystem::create_directory(root + "/" + d);
    CONFIG& c = state.config;
    set_text_field(c.system_dir, "C:\\SYS");
    set_text_field(c.temp_dir, "C:\\TMP");
    set_text_field(c.msgbase_dir, "C:\\MSG");
    set_text_field(c.screens_dir, "C:\\SCREENS");
    set_text_field(c.sysop_name, "Sy Sop");
    c.password_tries = 3;
    c.invalid_pw_area = -1;
    c.feedback_pw_area = -1;
    c.flags = CFGF_ALLOW_ALIASES;
    state.node_number = 0;
    state.session.connect_rate = 28800;
    set_password_hash_cost(1, 8192);
    set_command_line_alias(nullptr);
    forget_user_index();
}

// What open_member_board set outside the run state, back as it was.
inline void close_member_board()
{
    forget_user_index();
    set_password_hash_cost(0, 0);
    set_command_line_alias(nullptr);
}

// A complete user with a password (none when password is null), added to
// the user base in the system directory: its index, or -1.
inline long add_member(const char* alias, const char* password, uint8_t sl = 10, uint16_t flags = 0)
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

// Record index of a user file's bytes; a zeroed record past its end.
inline USERREC user_record(const std::string& user_file, long index)
{
    USERREC u{};
    if (index >= 0 && user_file.size() >= static_cast<size_t>(index + 1) * sizeof u)
        std::memcpy(&u, user_file.data() + index * sizeof u, sizeof u);
    return u;
}
