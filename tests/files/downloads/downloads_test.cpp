/*
 * Tests the ratio arithmetic behind download checks and the batch download queue. The ratio tests
 * build a user record on the stack, so they share nothing. The queue tests work on one queue that
 * outlives each test: they append real entries, then read back order, totals and duplicate
 * lookups, and the fixture empties the queue afterwards so no entry reaches the next test.
 */
#include "files/downloads/downloads.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

USERREC user_with(uint16_t ul, uint16_t dl, uint32_t kb_up, uint32_t kb_down)
{
    USERREC u;
    memset(&u, 0, sizeof u);
    u.uploads = ul;
    u.downloads = dl;
    u.kb_up = kb_up;
    u.kb_down = kb_down;
    return u;
}

struct RatioCase {
    uint16_t ul, dl;
    // Files counted on top of dl before dividing: 10 up, 9 down and 2 extra gives 100 * 10 / 11,
    // which truncates to 90.
    int32_t extra;
    uint16_t want;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RatioCase; otherwise a failing case prints as raw bytes.
void PrintTo(const RatioCase& c, std::ostream* os)
{
    *os << c.ul << " up, " << c.dl << " down, " << c.extra << " more: " << c.want;
}

class FileRatio : public ::testing::TestWithParam<RatioCase> {};

TEST_P(FileRatio, IsHundredTimesUploadsOverDownloads)
{
    const RatioCase& c = GetParam();
    USERREC u = user_with(c.ul, c.dl, 0, 0);
    EXPECT_EQ(calc_file_ratio(&u, c.extra), c.want) << c.ul << "/" << c.dl << "+" << c.extra;
}

// When either side is 0, both grow by one, which avoids dividing by zero: 0 up and 5 down becomes
// 1/6, so 16. The extra files join the divisor before that test, which is why 3 up, 0 down and 1
// extra stays 3/1.
INSTANTIATE_TEST_SUITE_P(Table, FileRatio,
                         ::testing::Values(RatioCase{10, 9, 2, 90},  // one queued + the next: 100*10/11
                                           RatioCase{10, 9, 1, 100}, RatioCase{10, 10, 0, 100},
                                           RatioCase{0, 0, 0, 100},        // both 0: 1/1
                                           RatioCase{0, 5, 0, 16},         // 1/6
                                           RatioCase{5, 0, 0, 600},        // 6/1
                                           RatioCase{3, 0, 1, 300},        // divisor 1, no bump
                                           RatioCase{0, 0, 1, 50},         // dividend 0: 1/2
                                           RatioCase{65535, 0, 0, 65535},  // capped
                                           RatioCase{1, 3, 0, 33}));

TEST(KbRatio, UsesKilobytesAndTheExtraKb)
{
    USERREC u = user_with(0, 0, 500, 1000);
    EXPECT_EQ(calc_kb_ratio(&u, 0), 50);
    EXPECT_EQ(calc_kb_ratio(&u, 1000), 25);
    u = user_with(0, 0, 0, 0);
    EXPECT_EQ(calc_kb_ratio(&u, 0), 100);
    // The product 4000000000 * 100 does not fit in 32 bits; the answer is held at 65535.
    u = user_with(0, 0, 4000000000u, 0);
    EXPECT_EQ(calc_kb_ratio(&u, 0), 65535);
    // The zero rule again: 0 and 99 become 1 and 100, so 1 percent.
    u = user_with(0, 0, 0, 99);
    EXPECT_EQ(calc_kb_ratio(&u, 0), 1);
}

class BatchQueue : public ::testing::Test {
protected:
    void TearDown() override { clear_batch_queue(); }
    // The queue links this very node and not a copy, so a test can still set state bits through
    // the returned pointer.
    BATCHENTRY* add(const char* path, int32_t size, uint16_t cost, bool free_file)
    {
        BATCHENTRY* e = new_batch_entry();
        strcpy(e->entry.path, path);
        e->entry.size = size;
        e->entry.cost = cost;
        if (free_file) e->entry.flags |= FILEENTRY_FREE;
        append_batch_entry(e);
        return e;
    }
};

TEST_F(BatchQueue, KeepsTheOrderOfAddingAndClears)
{
    EXPECT_EQ(batch_queue_head(), nullptr);
    BATCHENTRY* a = add("C:\\F\\A.ZIP", 100, 1, false);
    BATCHENTRY* b = add("C:\\F\\B.ZIP", 200, 2, false);
    EXPECT_EQ(batch_queue_head(), a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(batch_queue_length(), 2u);
    clear_batch_queue();
    EXPECT_EQ(batch_queue_head(), nullptr);
    EXPECT_EQ(batch_queue_length(), 0u);
}

// B is sent and counts nowhere. C is free, so its 400 bytes go to the free totals and its cost of
// 9 is left out. D has size -1: it adds no bytes but still counts as a file with its cost, giving
// count 2 and cost 5 + 1 = 6.
TEST_F(BatchQueue, TotalsSkipSentEntriesAndSplitFreeOnes)
{
    add("C:\\F\\A.ZIP", 1000, 5, false);
    add("C:\\F\\B.ZIP", 3000, 7, false)->state |= BATCH_SENT;
    add("C:\\F\\C.ZIP", 400, 9, true);
    add("C:\\F\\D.ZIP", -1, 1, false);
    QUEUETOTALS t = queue_totals();
    EXPECT_EQ(t.bytes, 1000u);
    EXPECT_EQ(t.count, 2u);
    EXPECT_EQ(t.cost, 6u);
    EXPECT_EQ(t.free_bytes, 400u);
    EXPECT_EQ(t.free_count, 1u);
}

// The second argument picks the comparison: 0 wants the same full path, case included, while -1
// compares only the file name, in any case and from any directory.
TEST_F(BatchQueue, IsQueuedByExactPathOrByBaseNameAnyCase)
{
    add("C:\\FILES\\DOOM.ZIP", 1, 0, false)->state |= BATCH_SENT;
    FILEENTRY probe;
    memset(&probe, 0, sizeof probe);
    strcpy(probe.path, "C:\\FILES\\DOOM.ZIP");
    EXPECT_EQ(is_queued(&probe, 0), 1);  // sent entries count too
    strcpy(probe.path, "c:\\files\\doom.zip");
    EXPECT_EQ(is_queued(&probe, 0), 0);
    EXPECT_EQ(is_queued(&probe, -1), 1);
    strcpy(probe.path, "D:\\OTHER\\Doom.Zip");
    EXPECT_EQ(is_queued(&probe, -1), 1);
    strcpy(probe.path, "D:\\OTHER\\DOOM2.ZIP");
    EXPECT_EQ(is_queued(&probe, -1), 0);
}

}  // namespace
