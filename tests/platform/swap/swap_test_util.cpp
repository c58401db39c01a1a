/*
 * Gives the swap tests their scripts and a known state to swap out. SetUp resets the process-wide
 * drive, memory, name and region settings, fills two static blocks with a pattern and registers
 * them. A test then runs a child and uses pattern_intact to see whether the blocks came back, or
 * expected_image to check the bytes on disk.
 */
#include "swap_test_util.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

void write_script(const std::string& path, const std::string& body)
{
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
}

bool file_exists(const std::string& path)
{
    struct stat st;
    // Unlike stat, lstat does not follow links, so a link whose target is gone still counts as
    // existing.
    return lstat(path.c_str(), &st) == 0;
}

#include "platform/host/dos_path.h"
#include "platform/swap/swap_exec.h"
#include "platform/swap/swap_memory.h"

uint8_t SwapTest::state_a[40001];
uint8_t SwapTest::state_b[333];

void SwapTest::SetUp()
{
    ASSERT_FALSE(dir.path.empty());
    set_default_drive_root("/");
    set_current_drive('C');
    SWAPMEMORY m{65536, 65536};
    set_swap_memory(&m);
    set_swap_name(nullptr);
    set_swap_name("VELNOR");
    // Must come before registering, or regions left from earlier would be part of the image too.
    swap_clear_regions();
    fill_pattern();
    ASSERT_EQ(swap_register_region(state_a, sizeof state_a), 0);
    ASSERT_EQ(swap_register_region(state_b, sizeof state_b), 0);
    swap_path = dir.file("vlnrswap.swp");
    unsetenv("VLNRSWAP");
}

void SwapTest::TearDown() { swap_clear_regions(); }

void SwapTest::fill_pattern()
{
    for (size_t i = 0; i < sizeof state_a; ++i) state_a[i] = uint8_t(i * 7 + 3);
    for (size_t i = 0; i < sizeof state_b; ++i) state_b[i] = uint8_t(0xA0 ^ i);
}

bool SwapTest::pattern_intact()
{
    for (size_t i = 0; i < sizeof state_a; ++i)
        if (state_a[i] != uint8_t(i * 7 + 3)) return false;
    for (size_t i = 0; i < sizeof state_b; ++i)
        if (state_b[i] != uint8_t(0xA0 ^ i)) return false;
    return true;
}

std::string SwapTest::expected_image()
{
    std::string img(reinterpret_cast<const char*>(state_a), sizeof state_a);
    img.append(reinterpret_cast<const char*>(state_b), sizeof state_b);
    // The blocks make 40001 + 333 = 40334 bytes, 14 past a multiple of 16, so 2 zero bytes follow.
    // The outer remainder keeps an image that already fits from growing by 16.
    img.append((16 - img.size() % 16) % 16, '\0');
    return img;
}
