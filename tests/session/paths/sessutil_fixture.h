// The node program's wiring with a run state of its own on a fresh drive C:,
// a manual clock and TZ=UTC, so paths and log lines come out the same on
// every machine.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "apps/vlnr/wiring.h"
#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "store/records/runstate.h"
#include "tests/support/temp_drive.h"

// 27 Dec 2026 14:05:09 UTC, a Sunday.
inline constexpr time_t TEST_NOW = 1798380309;

// SetUp hands out pointers to the members state and clock, so code under test and test body work
// on the same objects. TearDown withdraws both pointers before the members are destroyed.
class SessUtil : public ::testing::Test {
protected:
    void SetUp() override
    {
        use_utc_time();
        root = map_temp_drive('C', "sessutil");
        // A fatal failure here leaves SetUp at once, and the test body is then skipped, while
        // TearDown still runs.
        ASSERT_FALSE(root.empty());
        std::filesystem::create_directory(root + "/SYS");
        init_run_state(state);
        set_run_state(&state);
        wire_node_program();
        // Only SYS exists on the drive at this point; the other directories are just names in the
        // configuration. strcpy does not check the room in the field, so longer paths need care.
        strcpy(state.config.system_dir, "C:\\SYS");
        strcpy(state.config.screens_dir, "C:\\SCREENS\\");
        strcpy(state.config.msgbase_dir, "C:\\MSGBASE");
        strcpy(state.config.filebase_dir, "C:\\FILES");
        strcpy(state.config.nodelist_dir, "C:\\NL");
        strcpy(state.config.temp_dir, "C:\\TMP");
        strcpy(state.config.board_name, "Test BBS");
        strcpy(state.config.sysop_name, "Sy Sop");
        install_manual_clock(&clock, TEST_NOW);
    }
    void TearDown() override
    {
        set_host_clock(nullptr);
        set_run_state(nullptr);
        unmap_temp_drive('C', root);
    }
    std::string host(const std::string& name) const { return root + "/" + name; }
    // A file that is absent reads as an empty string, the same as an empty file.
    std::string slurp(const std::string& name) const
    {
        std::ifstream in(host(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Replaces an existing file. The directory has to be there already, because ofstream creates
    // none.
    void put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(host(name), std::ios::binary);
        out << bytes;
    }
    void login(const char* alias)
    {
        strcpy(state.session.user.alias, alias);
        state.session.record_index = 3;
    }
    std::string root;
    RUNSTATE state;
    MANUALCLOCK clock;
};
