// A fresh host directory per test, mapped as drive C: so the code under test
// sees DOS paths ("C:\CONFIG.DAT").
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/host/dos_path.h"
#include "tests/support/temp_drive.h"

// Paths given to the code under test are DOS paths, while the helpers take names relative to root
// with forward slashes. The helpers join names unchanged, so on a case-sensitive host the spelling
// must match the file on disk.
class DriveC : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = map_temp_drive('C', "records");
        // A fatal failure here keeps the test body from running without a drive.
        ASSERT_FALSE(root.empty());
    }
    void TearDown() override { unmap_temp_drive('C', root); }
    std::string host(const std::string& name) const { return root + "/" + name; }
    // A file that can't be opened gives an empty vector, just like an empty file.
    std::vector<unsigned char> slurp(const std::string& name) const
    {
        std::ifstream in(host(name), std::ios::binary);
        return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Replaces an existing file whole, since an ofstream truncates by default.
    void put(const std::string& name, const std::vector<unsigned char>& bytes) const
    {
        std::ofstream out(host(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    unsigned mode_of(const std::string& name) const
    {
        struct stat st {};
        // 0 stands for a file that can't be examined.
        if (stat(host(name).c_str(), &st) != 0) return 0;
        return st.st_mode & 0777;
    }
    std::string root;
};
