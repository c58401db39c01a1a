/*
 * Runs the critical error handler against a fake node and a manual clock, so prompts, keys and a
 * ten-second wait need no terminal and no real time. The handler takes an error code and a device
 * word and returns 0 to ignore, 1 to retry, 2 to abort or 3 to fail. The last test covers the step
 * before it, which turns a host errno into such a code.
 */
#include "platform/fileio/critical_error.h"

#include "fake_node.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

struct Fixture : ::testing::Test {
    FakeNode node;
    MANUALCLOCK clock{};
    void SetUp() override
    {
        install_fake_node(&node);
        install_manual_clock(&clock, 700000000);
        // The drive bits are global, so they are cleared to undo what the CD-ROM test loads.
        for (uint8_t& b : cdrom_drives) b = 0;
    }
    void TearDown() override { remove_fake_node(); }
};

using CriticalError = Fixture;

TEST_F(CriticalError, PrinterFailsAtOnce)
{
    // The high bit marks a device that is not a disk; it is aborted without a prompt.
    EXPECT_EQ(critical_error_handler(9, 0x8000 | 2), 2);
    EXPECT_TRUE(node.printed.empty());
}

TEST_F(CriticalError, CdromDriveFailsWithThreeOnlyWhenConfigured)
{
    EXPECT_EQ(critical_error_handler(2, 0), 0);  // A is no CD-ROM by default
    setenv("VLNR_CDROM_DRIVES", "ae", 1);
    load_cdrom_drives_from_env();
    unsetenv("VLNR_CDROM_DRIVES");
    // One bit per drive, A lowest: A is 0x01 and E is 0x10.
    EXPECT_EQ(cdrom_drives[0], 0x11);
    EXPECT_EQ(critical_error_handler(2, 0), 3);
    EXPECT_EQ(critical_error_handler(2, 4), 3);
    EXPECT_TRUE(node.printed.empty());
}

TEST_F(CriticalError, DrivesAToCFailSilentlyWithZero)
{
    for (uint16_t drive : {0, 1, 2}) EXPECT_EQ(critical_error_handler(0, drive), 0);
    EXPECT_TRUE(node.printed.empty());
    EXPECT_EQ(clock.sleep_calls, 0);
}

TEST_F(CriticalError, UnansweredPromptFailsAfterTenSeconds)
{
    EXPECT_EQ(critical_error_handler(2, 3), 3);
    ASSERT_EQ(node.printed.size(), 1u);
    EXPECT_EQ(node.printed[0], "Critical Error: 2 on drive D\r\nA)bort, R)etry, I)gnore, F)ail: ");
    EXPECT_EQ(clock.monotonic, 10000);
}

TEST_F(CriticalError, AnswersPickTheOutcome)
{
    // Either case of a letter works, and the unlisted 'x' counts as a retry.
    const std::pair<int, int> answers[] = {{'a', 2}, {'A', 2}, {'i', 0}, {'F', 3}, {'r', 1}, {'x', 1}};
    for (auto [key, outcome] : answers) {
        node.keys = {key};
        EXPECT_EQ(critical_error_handler(12, 5), outcome) << char(key);
    }
}

TEST_F(CriticalError, LocalKeyIsReadBeforeTheLine)
{
    node.local_keys = {'i'};
    node.keys = {'a'};
    EXPECT_EQ(critical_error_handler(12, 5), 0);
    EXPECT_EQ(node.keys.size(), 1u);
}

TEST_F(CriticalError, KeyArrivingDuringTheWaitIsTaken)
{
    clock.on_sleep = [](MANUALCLOCK* c, void*) {
        // The key turns up four seconds into the wait, and the clock stopping at 4000 shows that
        // no further sleep followed.
        if (c->monotonic == 4000) fake_node->keys.push_back('i');
    };
    EXPECT_EQ(critical_error_handler(12, 25), 0);
    EXPECT_EQ(node.printed[0].substr(0, 28), "Critical Error: 12 on drive ");
    EXPECT_EQ(node.printed[0][28], 'Z');
    EXPECT_EQ(clock.monotonic, 4000);
}

TEST(CriticalErrorMap, HostErrorsThatDosRaisedAsCritical)
{
    // The second argument is 1 for a write, so EIO gives 10 there and 11 for a read; -1 means the
    // error is not critical.
    EXPECT_EQ(map_critical_error(EROFS, 1), 0);
    EXPECT_EQ(map_critical_error(ENOMEDIUM, 0), 2);
    EXPECT_EQ(map_critical_error(EIO, 0), 11);
    EXPECT_EQ(map_critical_error(EIO, 1), 10);
    EXPECT_EQ(map_critical_error(ENXIO, 0), 1);
    EXPECT_EQ(map_critical_error(ENOENT, 0), -1);
    EXPECT_EQ(map_critical_error(EACCES, 1), -1);
    EXPECT_EQ(raise_critical_error(ENOENT, "D:\\X", 0), -1);
    EXPECT_EQ(raise_critical_error(EROFS, "C:\\X", 1), 0);
}

}  // namespace
