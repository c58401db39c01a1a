// A user base of its own on a fresh drive C: (system directory C:\SYS)
// under the node program's wiring, with a cheap password hash so the suite
// stays fast.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/vlnr/wiring.h"
#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "session/users/users.h"
#include "store/records/runstate.h"
#include "store/users/user_password.h"
#include "tests/support/temp_drive.h"

// Each test gets its own drive and run state. The run state is reached through a global pointer
// and the user index is cached outside the fixture, so both must be reset around every test.
class UserBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        use_utc_time();
        root = map_temp_drive('C', "users");
        // Without a root the paths below would start at the host's own root directory.
        ASSERT_FALSE(root.empty());
        std::filesystem::create_directory(root + "/SYS");
        init_run_state(state);
        set_run_state(&state);
        wire_node_program();
        strcpy(state.config.system_dir, "C:\\SYS");
        set_password_hash_cost(1, 8192);
        // Entries cached from an earlier drive would otherwise answer for this one.
        forget_user_index();
    }
    void TearDown() override
    {
        forget_user_index();
        set_password_hash_cost(0, 0);
        // The state is a member and dies with the fixture, so the global pointer must let go of it
        // first.
        set_run_state(nullptr);
        set_host_clock(nullptr);
        unmap_temp_drive('C', root);
    }

    static USERREC make_user(const char* alias, const char* real_name)
    {
        USERREC u{};
        set_text_field(u.alias, alias);
        set_text_field(u.real_name, real_name);
        u.actual_sl = u.online_sl = 10;
        return u;
    }
    // Returns the new record's position, or ADD_USER_NAME_TAKEN when the name is refused.
    long add(const char* alias, const char* real_name, uint16_t flags = 0)
    {
        USERREC u = make_user(alias, real_name);
        u.flags = flags;
        return add_user(&u);
    }
    // Writes records as they stand (numbered by position) and builds the index.
    void write_base(std::vector<USERREC> recs)
    {
        // The vector is a copy, so the caller's records keep their own numbers.
        for (size_t i = 0; i < recs.size(); ++i) recs[i].user_number = static_cast<uint16_t>(i);
        std::ofstream(host("SYS/USERREC"), std::ios::binary)
            .write(reinterpret_cast<const char*>(recs.data()),
                   static_cast<std::streamsize>(recs.size() * sizeof(USERREC)));
        check_user_index();
        // Makes the test's first lookup start from the files, not from what the check has just
        // read.
        forget_user_index();
    }
    std::string host(const std::string& name) const { return root + "/" + name; }
    std::vector<unsigned char> slurp(const std::string& name) const
    {
        std::ifstream in(host(name), std::ios::binary);
        return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<USERIDX> index_entries() const
    {
        std::vector<unsigned char> b = slurp("SYS/userrec.idx");
        // The division drops an incomplete entry at the end, so a cut file still yields its whole
        // ones.
        std::vector<USERIDX> out(b.size() / sizeof(USERIDX));
        if (!out.empty()) memcpy(out.data(), b.data(), out.size() * sizeof(USERIDX));
        return out;
    }
    // Reads the file itself, past any cache, so a test sees what was really written.
    std::vector<USERREC> records() const
    {
        std::vector<unsigned char> b = slurp("SYS/USERREC");
        std::vector<USERREC> out(b.size() / sizeof(USERREC));
        if (!out.empty()) memcpy(out.data(), b.data(), out.size() * sizeof(USERREC));
        return out;
    }
    std::string root;
    RUNSTATE state;
};
