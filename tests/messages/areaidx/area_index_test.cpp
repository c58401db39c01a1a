/*
 * Checks the byte layout of index entries and group records, then the index built from the area
 * files on disk. The area files are the source and the index a sorted copy of them, so a missing
 * or damaged index can be made again by rebuild_area_index. load_area_index only reads and reports
 * damage, while update_area_index puts in or replaces one entry. Areas are numbered 0 to 999, and
 * the calls tested with numbers outside that range return -1.
 */
#include "store/areaidx/area_index.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>
#include <string>
#include <vector>

#include "layouts/areaidx.h"
#include "layouts/grouprec.h"
#include "tests/messages/areaidx/area_board.h"

namespace {

// Fixes the entry at 114 bytes: name at 0, access condition at 31, groups at 108 and area number
// at 112. A change in field sizes or padding would make existing index files unreadable.
TEST(AreaRecordLayout, AreaIndexEntryBytes)
{
    AREAIDX e{};
    std::memcpy(e.name, "Local", 5);
    std::memcpy(e.access_sacs, "S20", 3);
    e.groups[0] = 1;
    e.groups[3] = 0xFE;
    e.area = 0x0312;
    std::string bytes(reinterpret_cast<const char*>(&e), sizeof e);
    std::string want(114, '\0');
    want.replace(0, 5, "Local");
    want.replace(31, 3, "S20");
    want[108] = 1;
    want[111] = static_cast<char>(0xFE);
    // The area number is stored low byte first, so 0x0312 becomes 0x12 and then 0x03.
    want[112] = 0x12;
    want[113] = 0x03;
    EXPECT_EQ(bytes, want);
}

// Fixes the group record at 256 bytes, with the name at 0 and the access condition at 31.
TEST(AreaRecordLayout, GroupRecordBytes)
{
    GROUPREC g{};
    std::memcpy(g.name, "Networks", 8);
    std::memcpy(g.sacs, "F3", 2);
    std::string bytes(reinterpret_cast<const char*>(&g), sizeof g);
    std::string want(256, '\0');
    want.replace(0, 8, "Networks");
    want.replace(31, 2, "F3");
    EXPECT_EQ(bytes, want);
}

using AreaIndex = AreaCall;

TEST_F(AreaIndex, AMissingIndexIsBuiltFromTheAreaFilesInOrder)
{
    msg_area(9, "Nine");
    msg_area(3, "Three");
    msg_area(7, "Seven");
    // Names that are no area's record are passed over.
    put("1000.idx", std::string(960, 'x'));
    put("x7.idx", std::string(960, 'x'));
    // The result is 1 when the index had to be written and 0 when a sound one was already there,
    // as on the second call below.
    EXPECT_EQ(rebuild_area_index(AREA_KIND_MSG), 1);
    EXPECT_EQ(index_areas(AREA_KIND_MSG), (std::vector<int>{3, 7, 9}));
    EXPECT_EQ(rebuild_area_index(AREA_KIND_MSG), 0);
    std::vector<AREAIDX> entries;
    ASSERT_EQ(load_area_index(AREA_KIND_MSG, &entries), AREAIDX_OK);
    EXPECT_STREQ(entries[1].name, "Seven");
}

TEST_F(AreaIndex, SavingAnAreaKeepsTheIndexSorted)
{
    for (int16_t n : {3, 7, 9}) msg_area(n, "Area");
    rebuild_area_index(AREA_KIND_MSG);
    AREAIDX head{};
    std::strcpy(head.name, "Five");
    ASSERT_EQ(update_area_index(&head, AREA_KIND_MSG, 5), 0);
    EXPECT_EQ(index_areas(AREA_KIND_MSG), (std::vector<int>{3, 5, 7, 9}));
    std::strcpy(head.name, "Seven again");
    // Area 7 already has an entry, which is replaced rather than doubled, while 12 goes on the
    // end. The order is then 3, 5, 7, 9, 12, so entries[2] is area 7.
    ASSERT_EQ(update_area_index(&head, AREA_KIND_MSG, 7), 0);
    ASSERT_EQ(update_area_index(&head, AREA_KIND_MSG, 12), 0);
    EXPECT_EQ(index_areas(AREA_KIND_MSG), (std::vector<int>{3, 5, 7, 9, 12}));
    std::vector<AREAIDX> entries;
    ASSERT_EQ(load_area_index(AREA_KIND_MSG, &entries), AREAIDX_OK);
    EXPECT_STREQ(entries[2].name, "Seven again");
    EXPECT_EQ(update_area_index(&head, AREA_KIND_MSG, 1000), -1);
    EXPECT_EQ(update_area_index(&head, AREA_KIND_MSG, -1), -1);
}

TEST_F(AreaIndex, FileAreasHaveTheirOwnIndex)
{
    file_area(0, "Files");
    file_area(4, "More files");
    rebuild_area_index(AREA_KIND_FILE);
    EXPECT_EQ(index_areas(AREA_KIND_FILE), (std::vector<int>{0, 4}));
    EXPECT_TRUE(exists("index.fil"));
    EXPECT_FALSE(exists("index.msg"));
}

// Damaged indexes: each is rebuilt from the area files, the cause logged.
struct DAMAGE {
    const char* what;
    // Makes the damaged file from the good one. It is a function because some cases append to an
    // index whose bytes are known only once the test has built it.
    std::string (*bytes)(const std::string& good);
    const char* logged;
};

// Returns the raw bytes of one entry. The name "Stale" matches no area file, so an entry that
// outlived the rebuild would show up in the byte comparison.
std::string entry(int area)
{
    AREAIDX e{};
    std::strcpy(e.name, "Stale");
    e.area = static_cast<int16_t>(area);
    return std::string(reinterpret_cast<const char*>(&e), sizeof e);
}

const DAMAGE DAMAGES[] = {
    {"torn", [](const std::string& good) { return good + "xyz"; }, "a length that is not whole entries"},
    {"too long",
     [](const std::string&) {
         std::string s;
         // Writes one entry more than there are areas. The remainder brings the last number back
         // to 0, which is in range but out of order, so the expected message also shows that the
         // count is reported ahead of the order.
         for (int i = 0; i <= AREA_COUNT; ++i) s += entry(i % AREA_COUNT);
         return s;
     },
     "more entries than areas"},
    {"number past the areas", [](const std::string& good) { return good + entry(1500); },
     "an area number outside 0-999"},
    {"negative number", [](const std::string&) { return entry(-4); }, "an area number outside 0-999"},
    {"out of order", [](const std::string&) { return entry(7) + entry(3); }, "area numbers out of order"},
};

TEST_F(AreaIndex, ADamagedIndexIsRebuiltAtStartAndLogged)
{
    msg_area(3, "Three");
    msg_area(7, "Seven");
    rebuild_area_index(AREA_KIND_MSG);
    // Every rebuild must give back exactly these bytes, since the area files do not change between
    // the cases.
    std::string good = file("index.msg");
    for (const DAMAGE& d : DAMAGES) {
        SCOPED_TRACE(d.what);
        put("index.msg", d.bytes(good));
        // Empties the log so that the single line expected below can only come from this case.
        put("log.asc", "");
        std::vector<AREAIDX> entries;
        // Loading reports the damage and hands back no entries, not even the sound ones at the
        // front; the repair is left to the rebuild.
        EXPECT_EQ(load_area_index(AREA_KIND_MSG, &entries), AREAIDX_DAMAGED);
        EXPECT_TRUE(entries.empty());
        EXPECT_EQ(rebuild_area_index(AREA_KIND_MSG), 1);
        EXPECT_EQ(file("index.msg"), good);
        std::vector<std::string> log = caller_log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_NE(log[0].find("Rebuilt C:\\index.msg"), std::string::npos) << log[0];
        EXPECT_NE(log[0].find(d.logged), std::string::npos) << log[0];
    }
    // Nothing of the rewrite stays beside the index.
    DIR* dir = opendir(root.c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* e = readdir(dir)) EXPECT_EQ(std::strstr(e->d_name, "tn"), nullptr) << e->d_name;
    closedir(dir);
}

TEST_F(AreaIndex, HeadsOfAreasOutsideTheRangeAreNotRead)
{
    msg_area(0, "Zero");
    AREAIDX head{};
    EXPECT_EQ(read_area_head(&head, AREA_KIND_MSG, 0), 0);
    EXPECT_STREQ(head.name, "Zero");
    EXPECT_EQ(read_area_head(&head, AREA_KIND_MSG, 1000), -1);
    EXPECT_EQ(read_area_head(&head, AREA_KIND_MSG, -1), -1);
    // Area 5 is within range but has no record, and gives the same -1 as a number outside it.
    EXPECT_EQ(read_area_head(&head, AREA_KIND_MSG, 5), -1);
}

}  // namespace
