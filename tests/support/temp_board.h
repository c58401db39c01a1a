// A fixture base: a fresh temporary directory mapped as a drive letter and
// a cleared run state of the test's own, installed as the global one for
// the length of the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "store/records/runstate.h"
#include "tests/support/temp_drive.h"

class TempBoardTest : public ::testing::Test {
protected:
    // Maps a fresh directory as drive and installs state_; false when the
    // directory cannot be made or mapped.
    bool open_board(char drive, const char* name)
    {
        root_ = map_temp_drive(drive, name);
        if (root_.empty()) return false;
        drive_ = drive;
        init_run_state(state_);
        set_run_state(&state_);
        return true;
    }
    // Puts the program's own run state back, then unmaps and removes the drive.
    void close_board()
    {
        set_run_state(nullptr);
        if (drive_ != 0) unmap_temp_drive(drive_, root_);
    }
    std::string host(const std::string& rel) const { return root_ + "/" + rel; }

    std::string root_;
    char drive_ = 0;
    RUNSTATE state_;
};
