// Where the image goes: XMS, EMS or the disk swap file, and what happens
// when it cannot come back.
#include "platform/swap/swap_exec.h"
#include "platform/swap/swap_memory.h"
#include "swap_test_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A child that copies the swap file and its mode aside while it runs.
std::string copy_swap_file_script(const std::string& swap, const std::string& copy, const std::string& mode)
{
    // Each step has its own exit code: 40 for no swap file, 41 for a failed copy, 5 when the
    // script reaches its end. The paths stand in single quotes, so they may hold blanks but no
    // apostrophe. The format %a prints the permissions in octal.
    return "test -f '" + swap +
           "' || exit 40\n"
           "cp '" +
           swap + "' '" + copy +
           "' || exit 41\n"
           "stat -c %a '" +
           swap + "' > '" + mode +
           "'\n"
           "exit 5";
}

}  // namespace

TEST_F(SwapTest, DiskSwapFileHoldsHeaderAndImageWhileChildRuns)
{
    std::string copy = dir.file("seen.swp"), mode = dir.file("mode");
    std::string prog = dir.file("peek");
    write_script(prog, copy_swap_file_script(swap_path, copy, mode));
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), 5);
    EXPECT_EQ(get_swap_kind(), SWAPKIND_DISK);
    std::string seen = read_file(copy);
    // Has to be an ASSERT, because substr(19) on a shorter string would throw.
    ASSERT_GE(seen.size(), 19u);
    // The header is the name padded to 8 characters, the 10 characters of " SWAP FILE" and the
    // byte 1A hex, which makes 19. That byte is the DOS end-of-file mark, where the TYPE command
    // stops before reaching the binary image.
    EXPECT_EQ(seen.substr(0, 19), std::string("VELNOR   SWAP FILE\x1A"));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing some 40 KB of binary data.
    EXPECT_TRUE(seen.substr(19) == expected_image());
    // The image is a copy of the program's memory, so only the owner may read or write the file.
    EXPECT_EQ(read_file(mode), "600\n");
    EXPECT_FALSE(file_exists(swap_path));
    EXPECT_TRUE(pattern_intact());
}

TEST_F(SwapTest, SwapNameGoesIntoTheHeader)
{
    set_swap_name("VLMAIL");
    std::string copy = dir.file("seen.swp"), mode = dir.file("mode");
    std::string prog = dir.file("peek");
    write_script(prog, copy_swap_file_script(swap_path, copy, mode));
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), 5);
    EXPECT_EQ(read_file(copy).substr(0, 19), std::string("VLMAIL   SWAP FILE\x1A"));
    set_swap_name("A-NAME-LONGER-THAN-8");
    // The length is given because a name of eight characters fills the whole field, and nothing
    // here relies on a terminator after it.
    EXPECT_EQ(std::string(get_swap_name(), 8), "A-NAME-L");
}

TEST_F(SwapTest, RegionIsClearedWhileChildRunsAndReloaded)
{
    // The child's view cannot reach our memory, so the proof is the other
    // way round: what the child found on disk is the image, and after the
    // call the memory holds it again even though it was given away.
    std::string prog = dir.file("door");
    write_script(prog, "exit 0");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), SWAPF_XMS), 0);
    EXPECT_TRUE(pattern_intact());
    EXPECT_EQ(xms_handles_in_use(), 0);
}

TEST_F(SwapTest, XmsAllowedAndPresentMakesNoSwapFile)
{
    std::string prog = dir.file("look");
    // The child itself looks for a swap file and ends with 1 if there is one, so a result of 0
    // means the image went elsewhere.
    write_script(prog, "test -e '" + swap_path + "' && exit 1\nexit 0");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), SWAPF_XMS | SWAPF_EMS), 0);
    EXPECT_EQ(get_swap_kind(), SWAPKIND_XMS);
    EXPECT_TRUE(pattern_intact());
    EXPECT_EQ(xms_handles_in_use(), 0);
}

TEST_F(SwapTest, EmsIsUsedWhenXmsIsOff)
{
    // The first size is for XMS and the second for EMS, in KB. A size of 0 makes the manager count
    // as absent, and the call moves on to EMS although both flags are set.
    SWAPMEMORY m{0, 65536};
    set_swap_memory(&m);
    EXPECT_EQ(xms_present(), 0);
    std::string prog = dir.file("look");
    write_script(prog, "test -e '" + swap_path + "' && exit 1\nexit 0");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), SWAPF_XMS | SWAPF_EMS), 0);
    EXPECT_EQ(get_swap_kind(), SWAPKIND_EMS);
    EXPECT_TRUE(pattern_intact());
    EXPECT_EQ(ems_handles_in_use(), 0);
}

TEST_F(SwapTest, TooLittleXmsAndEmsFallsBackToDisk)
{
    SWAPMEMORY m{16, 16};  // 16 KB each, the image needs 40 KB
    set_swap_memory(&m);
    std::string prog = dir.file("look");
    write_script(prog, "test -f '" + swap_path + "' || exit 1\nexit 0");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), SWAPF_XMS | SWAPF_EMS), 0);
    EXPECT_EQ(get_swap_kind(), SWAPKIND_DISK);
    EXPECT_TRUE(pattern_intact());
    // Trying a kind of memory that turns out too small must not leave a handle allocated.
    EXPECT_EQ(xms_handles_in_use(), 0);
    EXPECT_EQ(ems_handles_in_use(), 0);
}

TEST_F(SwapTest, NotAllowedMeansDiskEvenWhenPresent)
{
    std::string prog = dir.file("look");
    write_script(prog, "test -f '" + swap_path + "' || exit 1\nexit 0");
    // The fixture provides 64 MB of each kind, but the flags are a permission: with 0 neither is
    // used.
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), 0);
    EXPECT_EQ(get_swap_kind(), SWAPKIND_DISK);
}

TEST_F(SwapTest, EmsPagesRoundTripLargeImage)
{
    // Static because the region stays registered until TearDown, after the locals of this test are
    // gone.
    static uint8_t big[100000];
    // 251 does not divide the page size, so neighbouring pages start with different values: page 0
    // with 0, page 1 with 16384 % 251 = 69. Pages loaded in the wrong order would show.
    for (size_t i = 0; i < sizeof big; ++i) big[i] = uint8_t(i % 251);
    // Together with the fixture's blocks the image is over 140,000 bytes, or 9 pages of 16 KB. The
    // page frame shows 4 at a time, so pages must be mapped in turn both on the way out and on the
    // way back.
    ASSERT_EQ(swap_register_region(big, sizeof big), 0);
    SWAPMEMORY m{0, 1024};
    set_swap_memory(&m);
    std::string prog = dir.file("door");
    write_script(prog, "exit 3");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), SWAPF_EMS), 3);
    EXPECT_EQ(get_swap_kind(), SWAPKIND_EMS);
    bool same = true;
    for (size_t i = 0; i < sizeof big; ++i) same = same && big[i] == uint8_t(i % 251);
    EXPECT_TRUE(same);
    EXPECT_TRUE(pattern_intact());
}

TEST_F(SwapTest, InvalidSwapPathFailsBeforeAnythingRuns)
{
    std::string prog = dir.file("door");
    std::string marker = dir.file("ran");
    write_script(prog, "touch '" + marker + "'");
    // The file system would accept a name of 90 characters, so this refusal comes from the swap
    // code's own check of the path.
    std::string too_long = dir.path + "/" + std::string(90, 'S');
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, too_long.c_str(), 0), -1);
    EXPECT_EQ(get_swap_error(), SWAPERR_SWAP_OUT);
    std::string no_dir = dir.file("missing/vlnrswap.swp");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, no_dir.c_str(), 0), -1);
    EXPECT_EQ(get_swap_error(), SWAPERR_SWAP_OUT);
    // The script would have created this file, so its absence shows that the child never started
    // in either case.
    EXPECT_FALSE(file_exists(marker));
    EXPECT_TRUE(pattern_intact());
}

TEST_F(SwapTest, StaleSwapFileIsReplacedButALiveOneIsNot)
{
    {
        // A leftover file without a lock on it, which the next swap may replace.
        int fd = open(swap_path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "old", 3), 3);
        close(fd);
    }
    std::string prog = dir.file("door");
    write_script(prog, "exit 4");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), 4);
    EXPECT_FALSE(file_exists(swap_path));

    int holder = open(swap_path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    // An open-file-description lock also conflicts with a second open in the same process, which
    // an ordinary fcntl lock would not do. That lets the test hold the file against its own swap.
    // The zeroed fields matter: a length of 0 covers the whole file, and l_pid must be 0 for this
    // kind of lock.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &fl), 0);
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), -1);
    EXPECT_EQ(get_swap_error(), SWAPERR_SWAP_OUT);
    // The swap file of a living copy holds that copy's only image, so a refused call must not
    // remove it.
    EXPECT_TRUE(file_exists(swap_path));
    close(holder);
}

TEST_F(SwapTest, SymlinkAtSwapPathIsNotFollowed)
{
    std::string target = dir.file("victim");
    {
        int fd = open(target.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    ASSERT_EQ(symlink(target.c_str(), swap_path.c_str()), 0);
    std::string prog = dir.file("door");
    write_script(prog, "exit 0");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), -1);
    // The target was created empty, so anything written through the link would show up here.
    EXPECT_EQ(read_file(target), "");
}

// The death tests fork this process: the child ends in the swap's _exit(9)
// with the fixture's directory, which this process then removes. A new copy
// of the program (the threadsafe style) would make a scratch directory of
// its own that nothing takes away.
using SwapDeathTest = SwapTest;

TEST_F(SwapDeathTest, LostSwapFileEndsTheProgramWithErrorlevelNine)
{
    // GoogleTest puts its flags back after each test, so every death test has to choose the style
    // again.
    GTEST_FLAG_SET(death_test_style, "fast");
    std::string prog = dir.file("thief");
    write_script(prog, "rm -f '" + swap_path + "'");
    // The statement runs in the forked process, so the exit with 9 does not end the test run. The
    // text is a pattern matched against what that process wrote to stderr.
    EXPECT_EXIT(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), ::testing::ExitedWithCode(9),
                "\r\nVelnor: Unable to reload program.\r\n");
}

TEST_F(SwapDeathTest, DamagedSwapFileEndsTheProgramWithErrorlevelNine)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    std::string prog = dir.file("vandal");
    // With notrunc only the first byte changes, the V of the header becoming an X. The file keeps
    // its length, so checking the size alone would not notice the damage.
    write_script(prog, "printf 'X' | dd of='" + swap_path + "' bs=1 seek=0 conv=notrunc 2>/dev/null");
    EXPECT_EXIT(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), ::testing::ExitedWithCode(9),
                "Unable to reload program");
}

TEST_F(SwapTest, EnvironmentSettingsTurnTheManagersOff)
{
    setenv("VLNR_XMS_KB", "0", 1);
    setenv("VLNR_EMS_KB", "2048", 1);
    // Null replaces the sizes set by the fixture with those from the two variables, so the call is
    // repeated after each change to them.
    set_swap_memory(nullptr);
    EXPECT_EQ(xms_present(), 0);
    EXPECT_EQ(ems_present(), 1);
    EXPECT_EQ(get_swap_memory().ems_kb, 2048u);
    std::string prog = dir.file("door");
    write_script(prog, "exit 0");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), SWAPF_XMS | SWAPF_EMS), 0);
    EXPECT_EQ(get_swap_kind(), SWAPKIND_EMS);
    setenv("VLNR_EMS_KB", "0", 1);
    set_swap_memory(nullptr);
    EXPECT_EQ(ems_present(), 0);
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), SWAPF_XMS | SWAPF_EMS), 0);
    EXPECT_EQ(get_swap_kind(), SWAPKIND_DISK);
    unsetenv("VLNR_XMS_KB");
    unsetenv("VLNR_EMS_KB");
    set_swap_memory(nullptr);
    // With neither variable set, both kinds are present by default.
    EXPECT_EQ(xms_present(), 1);
    EXPECT_EQ(ems_present(), 1);
}

TEST(SwapMemory, XmsMovesCheckTheirHandlesAndLengths)
{
    SWAPMEMORY m{64, 64};
    set_swap_memory(&m);
    uint16_t h = 0;
    uint8_t err = 0;
    // The two interfaces report in opposite ways: the XMS calls return 1 for success and put the
    // reason for a 0 into err, while the EMS calls return the error code itself, 0 being success.
    ASSERT_EQ(xms_alloc(32, &h, &err), 1);
    EXPECT_EQ(xms_alloc(64, &h, &err), 0);  // only 32 KB left
    EXPECT_EQ(err, 0xA0);
    // XMS moves only even lengths, so 3 bytes are refused. Handle 0 stands for ordinary memory
    // rather than an allocated block.
    XMSMOVE odd{3, 0, 0, h, 0};
    EXPECT_EQ(xms_move(&odd, &err), 0);
    EXPECT_EQ(err, 0xA7);
    // The block has 32 KB, so this offset is the first one past its end and even 2 bytes do not
    // fit.
    XMSMOVE too_far{2, 0, 0, h, 32 * 1024};
    EXPECT_EQ(xms_move(&too_far, &err), 0);
    XMSMOVE bad_handle{2, 0, 0, 99, 0};
    EXPECT_EQ(xms_move(&bad_handle, &err), 0);
    EXPECT_EQ(xms_free(h), 1);
    EXPECT_EQ(xms_free(h), 0);
    uint16_t e = 0;
    EXPECT_EQ(ems_alloc(5, &e), 0x87);  // 64 KB holds 4 pages
    ASSERT_EQ(ems_alloc(4, &e), 0);
    // Pages count from 0: of 4 allocated pages the last is 3, and the frame likewise has places 0
    // to 3. The first call goes too far in the handle's pages, the second in the frame.
    EXPECT_EQ(ems_map(e, 4, 0), 0x8A);
    EXPECT_EQ(ems_map(e, 0, 4), 0x8B);
    // A handle has room for one saved map, so restoring before a save and saving twice are both
    // errors.
    EXPECT_EQ(ems_restore_map(e), 0x8E);
    ASSERT_EQ(ems_save_map(e), 0);
    EXPECT_EQ(ems_save_map(e), 0x8D);
    // A page written through the frame is there again after mapping others.
    ASSERT_EQ(ems_map(e, 2, 0), 0);
    ems_page_frame()[5] = 0x5A;
    ASSERT_EQ(ems_map(e, 1, 0), 0);
    EXPECT_NE(ems_page_frame()[5], 0x5A);
    // Page 2 now appears in the second place of the frame, so the same byte is found one page size
    // further on.
    ASSERT_EQ(ems_map(e, 2, 1), 0);
    EXPECT_EQ(ems_page_frame()[EMS_PAGE_SIZE + 5], 0x5A);
    ASSERT_EQ(ems_set_name(e, "VELNOR  "), 0);
    EXPECT_EQ(std::string(ems_handle_name(e), 8), "VELNOR  ");
    EXPECT_EQ(ems_restore_map(e), 0);
    EXPECT_EQ(ems_free(e), 0);
    EXPECT_EQ(ems_free(e), 0x83);
    // This test has no fixture to clean up after it, so it gives up its small sizes itself.
    set_swap_memory(nullptr);
}
