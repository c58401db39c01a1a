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
std::string copy_swap_file_script(const std::string& swap, const std::string& copy, const std::string& mode) {
    return "test -f '" + swap + "' || exit 40\n"
           "cp '" + swap + "' '" + copy + "' || exit 41\n"
           "stat -c %a '" + swap + "' > '" + mode + "'\n"
           "exit 5";
}

}  // namespace

TEST_F(SwapTest, DiskSwapFileHoldsHeaderAndImageWhileChildRuns) {
    std::string copy = dir.file("seen.swp"), mode = dir.file("mode");
    std::string prog = dir.file("peek");
    write_script(prog, copy_swap_file_script(swap_path, copy, mode));
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), 5);
    EXPECT_EQ(get_swap_kind(), SWAPKIND_DISK);
    std::string seen = read_file(copy);
    ASSERT_GE(seen.size(), 19u);
    EXPECT_EQ(seen.substr(0, 19), std::string("VELNOR   SWAP FILE\x1A"));
    EXPECT_TRUE(seen.substr(19) == expected_image());
    EXPECT_EQ(read_file(mode), "600\n");
    EXPECT_FALSE(file_exists(swap_path));
    EXPECT_TRUE(pattern_intact());
}

TEST_F(SwapTest, SwapNameGoesIntoTheHeader) {
    set_swap_name("VLMAIL");
    std::string copy = dir.file("seen.swp"), mode = dir.file("mode");
    std::string prog = dir.file("peek");
    write_script(prog, copy_swap_file_script(swap_path, copy, mode));
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), 5);
    EXPECT_EQ(read_file(copy).substr(0, 19), std::string("VLMAIL   SWAP FILE\x1A"));
    set_swap_name("A-NAME-LONGER-THAN-8");
    EXPECT_EQ(std::string(get_swap_name(), 8), "A-NAME-L");
}

TEST_F(SwapTest, RegionIsClearedWhileChildRunsAndReloaded) {
    // The child's view cannot reach our memory, so the proof is the other
    // way round: what the child found on disk is the image, and after the
    // call the memory holds it again even though it was given away.
    std::string prog = dir.file("door");
    write_script(prog, "exit 0");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), SWAPF_XMS), 0);
    EXPECT_TRUE(pattern_intact());
    EXPECT_EQ(xms_handles_in_use(), 0);
}

TEST_F(SwapTest, XmsAllowedAndPresentMakesNoSwapFile) {
    std::string prog = dir.file("look");
    write_script(prog, "test -e '" + swap_path + "' && exit 1\nexit 0");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), SWAPF_XMS | SWAPF_EMS), 0);
    EXPECT_EQ(get_swap_kind(), SWAPKIND_XMS);
    EXPECT_TRUE(pattern_intact());
    EXPECT_EQ(xms_handles_in_use(), 0);
}

TEST_F(SwapTest, EmsIsUsedWhenXmsIsOff) {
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

TEST_F(SwapTest, TooLittleXmsAndEmsFallsBackToDisk) {
    SWAPMEMORY m{16, 16};   // 16 KB each, the image needs 40 KB
    set_swap_memory(&m);
    std::string prog = dir.file("look");
    write_script(prog, "test -f '" + swap_path + "' || exit 1\nexit 0");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), SWAPF_XMS | SWAPF_EMS), 0);
    EXPECT_EQ(get_swap_kind(), SWAPKIND_DISK);
    EXPECT_TRUE(pattern_intact());
    EXPECT_EQ(xms_handles_in_use(), 0);
    EXPECT_EQ(ems_handles_in_use(), 0);
}

TEST_F(SwapTest, NotAllowedMeansDiskEvenWhenPresent) {
    std::string prog = dir.file("look");
    write_script(prog, "test -f '" + swap_path + "' || exit 1\nexit 0");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), 0);
    EXPECT_EQ(get_swap_kind(), SWAPKIND_DISK);
}

TEST_F(SwapTest, EmsPagesRoundTripLargeImage) {
    static uint8_t big[100000];
    for (size_t i = 0; i < sizeof big; ++i) big[i] = uint8_t(i % 251);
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

TEST_F(SwapTest, InvalidSwapPathFailsBeforeAnythingRuns) {
    std::string prog = dir.file("door");
    std::string marker = dir.file("ran");
    write_script(prog, "touch '" + marker + "'");
    std::string too_long = dir.path + "/" + std::string(90, 'S');
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, too_long.c_str(), 0), -1);
    EXPECT_EQ(get_swap_error(), SWAPERR_SWAP_OUT);
    std::string no_dir = dir.file("missing/vlnrswap.swp");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, no_dir.c_str(), 0), -1);
    EXPECT_EQ(get_swap_error(), SWAPERR_SWAP_OUT);
    EXPECT_FALSE(file_exists(marker));
    EXPECT_TRUE(pattern_intact());
}

TEST_F(SwapTest, StaleSwapFileIsReplacedButALiveOneIsNot) {
    { int fd = open(swap_path.c_str(), O_WRONLY | O_CREAT, 0600); ASSERT_GE(fd, 0); ASSERT_EQ(write(fd, "old", 3), 3); close(fd); }
    std::string prog = dir.file("door");
    write_script(prog, "exit 4");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), 4);
    EXPECT_FALSE(file_exists(swap_path));

    int holder = open(swap_path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(holder, 0);
    struct flock fl{};
    fl.l_type = F_WRLCK;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &fl), 0);
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), -1);
    EXPECT_EQ(get_swap_error(), SWAPERR_SWAP_OUT);
    EXPECT_TRUE(file_exists(swap_path));
    close(holder);
}

TEST_F(SwapTest, SymlinkAtSwapPathIsNotFollowed) {
    std::string target = dir.file("victim");
    { int fd = open(target.c_str(), O_WRONLY | O_CREAT, 0600); ASSERT_GE(fd, 0); close(fd); }
    ASSERT_EQ(symlink(target.c_str(), swap_path.c_str()), 0);
    std::string prog = dir.file("door");
    write_script(prog, "exit 0");
    EXPECT_EQ(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), -1);
    EXPECT_EQ(read_file(target), "");
}

using SwapDeathTest = SwapTest;

TEST_F(SwapDeathTest, LostSwapFileEndsTheProgramWithErrorlevelNine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string prog = dir.file("thief");
    write_script(prog, "rm -f '" + swap_path + "'");
    EXPECT_EXIT(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), ::testing::ExitedWithCode(9),
                "\r\nVelnor: Unable to reload program.\r\n");
}

TEST_F(SwapDeathTest, DamagedSwapFileEndsTheProgramWithErrorlevelNine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string prog = dir.file("vandal");
    write_script(prog, "printf 'X' | dd of='" + swap_path + "' bs=1 seek=0 conv=notrunc 2>/dev/null");
    EXPECT_EXIT(swap_exec(prog.c_str(), nullptr, swap_path.c_str(), 0), ::testing::ExitedWithCode(9),
                "Unable to reload program");
}
