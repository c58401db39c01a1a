// A fresh temporary directory mapped as a drive letter for one test, and a
// fixture base that adds a cleared run state of the test's own, installed as
// the global one for the length of the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/host/dos_path.h"
#include "session/runstate.h"
#include "tests/support/host_files.h"

// Makes /tmp/vl_<name>_XXXXXX and maps it as drive. Its host path, or ""
// when it cannot be made or mapped.
inline std::string map_temp_drive(char drive, const char* name)
{
    char tmpl[64];
    snprintf(tmpl, sizeof tmpl, "/tmp/vl_%s_XXXXXX", name);
    if (mkdtemp(tmpl) == nullptr || set_drive_root(drive, tmpl) != 0)
        return "";
    return tmpl;
}

// Unmaps drive and removes root with all it holds.
inline void unmap_temp_drive(char drive, const std::string& root)
{
    set_drive_root(drive, nullptr);
    if (!root.empty() && !remove_host_tree(root))
        ADD_FAILURE() << "cleanup of " << root;
}

// Local time is UTC, so dates and log lines come out the same everywhere.
inline void use_utc_time()
{
    setenv("TZ", "UTC", 1);
    tzset();
}

class TempBoardTest : public ::testing::Test {
protected:
    // Maps a fresh directory as drive and installs state_; false when the
    // directory cannot be made or mapped.
    bool open_board(char drive, const char* name)
    {
        root_ = map_temp_drive(drive, name);
        if (root_.empty())
            return false;
        drive_ = drive;
        init_run_state(state_);
        set_run_state(&state_);
        return true;
    }
    // Puts the program's own run state back, then unmaps and removes the drive.
    void close_board()
    {
        set_run_state(nullptr);
        if (drive_ != 0)
            unmap_temp_drive(drive_, root_);
    }
    std::string host(const std::string& rel) const { return root_ + "/" + rel; }

    std::string root_;
    char drive_ = 0;
    RUNSTATE state_;
};
