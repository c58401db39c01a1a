#pragma once
// A system directory of its own (a fresh temporary directory as drive C)
// and a run state pointing the configuration at it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "layouts/text_field.h"
#include "platform/host/dos_path.h"
#include "store/records/runstate.h"

class MenuDirTest : public ::testing::Test {
protected:
    RUNSTATE state{};
    RUNSTATE* previous = nullptr;
    std::string dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/vl-menus-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(set_drive_root('C', dir.c_str()), 0);
        init_run_state(state);
        // The replaced pointer must be kept for TearDown: state is a member of the fixture and
        // dies with it.
        previous = set_run_state(&state);
        set_text_field(state.config.system_dir, "C:\\");
        set_text_field(state.config.screens_dir, "C:\\");
        set_text_field(state.config.temp_dir, "C:\\");
    }

    void TearDown() override
    {
        set_run_state(previous);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    std::string host(const std::string& name) const { return dir + "/" + name; }

    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::string read_file(const std::string& name) const
    {
        std::ifstream in(host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void write_file(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(host(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    bool exists(const std::string& name) const
    {
        std::ifstream in(host(name));
        return in.good();
    }
};
