// A fixture base: a fresh temporary directory mapped as one drive letter and
// a cleared run state of the test's own, installed as the global one for
// the length of the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/dos_path.h"
#include "session/runstate.h"
#include "tests/support/host_files.h"

class TempBoardTest : public ::testing::Test {
protected:
    // Makes /tmp/vl_<name>_XXXXXX, maps it as drive and installs state_.
    // False when the directory cannot be made or mapped.
    bool open_board(char drive, const char* name)
    {
        snprintf(root_, sizeof root_, "/tmp/vl_%s_XXXXXX", name);
        if (mkdtemp(root_) == nullptr || set_drive_root(drive, root_) != 0)
            return false;
        drive_ = drive;
        init_run_state(state_);
        set_run_state(&state_);
        return true;
    }
    // Puts the program's own run state back, unmaps the drive and removes
    // the directory with all it holds.
    void close_board()
    {
        set_run_state(nullptr);
        if (drive_ != 0)
            set_drive_root(drive_, nullptr);
        if (!remove_host_tree(root_))
            ADD_FAILURE() << "cleanup of " << root_;
    }
    std::string host(const std::string& rel) const { return std::string(root_) + "/" + rel; }

    char root_[40] = "";
    char drive_ = 0;
    RUNSTATE state_;
};
