/*
 * Checks a three-way merge of one record: base is the copy first loaded, edited is that copy with
 * changes, and fresh is what has been saved since. Whatever differs between base and edited is
 * copied into fresh; the rest of fresh stays. The return value counts the changes carried over.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "store/records/record_merge.h"

namespace {

struct SAMPLE {
    char name[8];
    uint16_t flags;
    uint16_t count;
    uint8_t loose[2];
};

// A mask of 0 takes the field as one unit; any other mask limits the row to those bits, so the two
// flag rows merge separately. The loose bytes have no row.
const RECSPAN SPANS[] = {
    {offsetof(SAMPLE, name), sizeof(SAMPLE::name), 0},
    {offsetof(SAMPLE, flags), 2, 0x0001},
    {offsetof(SAMPLE, flags), 2, 0x0100},
    {offsetof(SAMPLE, count), 2, 0},
};

TEST(RecordMerge, OnlyTheChangedFieldsGoOverWhatAnotherSaved)
{
    SAMPLE base{};
    std::strcpy(base.name, "HELLO");
    base.count = 90;
    SAMPLE fresh = base;  // another node saved since
    std::strcpy(fresh.name, "HELP");
    fresh.flags = 0x0100;
    fresh.loose[1] = 7;
    SAMPLE edited = base;  // this sysop's changes
    edited.count = 60;
    edited.flags = 0x0001;
    edited.loose[0] = 3;
    // The three are count, flag bit 0x0001 and loose[0], which counts although no span covers it.
    // The flags become 0x0100 | 0x0001 = 0x0101.
    EXPECT_EQ(merge_record_changes(&fresh, &base, &edited, sizeof fresh, SPANS, 4), 3);
    EXPECT_STREQ(fresh.name, "HELP");
    EXPECT_EQ(fresh.count, 60);
    EXPECT_EQ(fresh.flags, 0x0101);
    EXPECT_EQ(fresh.loose[0], 3);
    EXPECT_EQ(fresh.loose[1], 7);
}

TEST(RecordMerge, AChangedTextGoesWhole)
{
    SAMPLE base{};
    std::strcpy(base.name, "HELLO");
    SAMPLE fresh = base;
    std::strcpy(fresh.name, "HELP");
    SAMPLE edited = base;
    std::strcpy(edited.name, "JELLO");
    // Only the first letter differs from base. Copying just that byte over HELP would give JELP,
    // so the span goes as a whole.
    EXPECT_EQ(merge_record_changes(&fresh, &base, &edited, sizeof fresh, SPANS, 4), 1);
    EXPECT_STREQ(fresh.name, "JELLO");
}

TEST(RecordMerge, NothingChangedLeavesTheFreshRecord)
{
    SAMPLE base{};
    SAMPLE fresh{};
    fresh.count = 5;
    EXPECT_EQ(merge_record_changes(&fresh, &base, &base, sizeof fresh, SPANS, 4), 0);
    EXPECT_EQ(fresh.count, 5);
}

}  // namespace
