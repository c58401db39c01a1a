// Scripts, files and the fixture of the swap tests (the temporary directory
// is the shared one).
#pragma once

#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

// Writes an executable shell script.
void write_script(const std::string& path, const std::string& body);
bool file_exists(const std::string& path);

#include <cstdint>
#include <gtest/gtest.h>

// Long-lived state as the program registers it: two blocks, the first not a
// whole number of paragraphs, with a recognisable pattern.
struct SwapTest : ::testing::Test {
    TEMPDIR dir;
    static uint8_t state_a[40001];
    static uint8_t state_b[333];
    std::string swap_path;
    void SetUp() override;
    void TearDown() override;
    static void fill_pattern();
    static bool pattern_intact();
    // The region as the swap file must hold it: both blocks, zero padding.
    static std::string expected_image();
};
