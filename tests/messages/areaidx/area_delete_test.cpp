/*
 * Lays out message or file areas on a temporary board, deletes one, and checks the return value,
 * the index, the files on disk and the prompts shown. Some tests go through ask_delete_area, which
 * reads an area number from the caller, and others call delete_area with the number directly.
 * Typed answers are queued before the call that reads them. Where a test needs a sound index,
 * rebuild_area_index must run after the area records are written.
 */
#include "messages/areaidx/area_delete.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "messages/areaidx/area_choice.h"
#include "store/areaidx/area_index.h"
#include "tests/messages/areaidx/area_board.h"

namespace {

class AreaDelete : public AreaCall {
protected:
    void SetUp() override
    {
        AreaCall::SetUp();
        load_numbered_prompts();
        ASSERT_EQ(mkdir((root + "/attach").c_str(), 0750), 0);
        set_text_field(state.config.attach_dir, "C:\\ATTACH");
    }

    // Counts one prompt number among those shown, so a test can tell shown once from shown twice
    // or not at all.
    int shown(int prompt)
    {
        std::vector<int> s = shown_prompts();
        return static_cast<int>(std::count(s.begin(), s.end(), prompt));
    }
};

TEST_F(AreaDelete, TheChosenMessageAreaLeavesTheIndexWithItsFiles)
{
    for (int16_t n : {3, 5, 7}) msg_area(n, "Area");
    rebuild_area_index(AREA_KIND_MSG);
    put("5.lr", std::string(16, '\0'));
    // The directory name is the area and then the message number, four digits each, so 00050001
    // belongs to area 5 and 00030001 to area 3. The second must survive, which catches a removal
    // that matches too widely.
    ASSERT_EQ(mkdir((root + "/attach/00050001").c_str(), 0750), 0);
    put("attach/00050001/NOTE.TXT", "x");
    ASSERT_EQ(mkdir((root + "/attach/00030001").c_str(), 0750), 0);
    type("5\r");
    EXPECT_EQ(ask_delete_area(AREA_KIND_MSG), 0);
    EXPECT_EQ(index_areas(AREA_KIND_MSG), (std::vector<int>{3, 7}));
    for (const char* gone : {"5.idx", "5.dta", "5.lr", "attach/00050001"}) EXPECT_FALSE(exists(gone)) << gone;
    for (const char* kept : {"3.idx", "7.idx", "attach/00030001"}) EXPECT_TRUE(exists(kept)) << kept;
    EXPECT_EQ(shown(PROMPT_DELETED), 1);
}

TEST_F(AreaDelete, EveryAreaIsOfferedWhateverItsAccess)
{
    msg_area(1, "Open");
    // The caller does not meet S255, yet the area can still be picked here for deletion.
    msg_area(2, "Staff only", "S255");
    rebuild_area_index(AREA_KIND_MSG);
    type("2\r");
    EXPECT_EQ(ask_delete_area(AREA_KIND_MSG), 0);
    EXPECT_EQ(index_areas(AREA_KIND_MSG), (std::vector<int>{1}));
}

TEST_F(AreaDelete, NoChoiceOrAnAreaNotListedDeletesNothing)
{
    for (int16_t n : {3, 5}) msg_area(n, "Area");
    rebuild_area_index(AREA_KIND_MSG);
    // In turn: an empty line, a negative number, a number between the two listed areas, and one
    // past the highest area, 999.
    for (const char* answer : {"\r", "-1\r", "4\r", "1500\r"}) {
        SCOPED_TRACE(answer);
        forget_shown();
        type(answer);
        EXPECT_EQ(ask_delete_area(AREA_KIND_MSG), -1);
        EXPECT_EQ(index_areas(AREA_KIND_MSG), (std::vector<int>{3, 5}));
        EXPECT_EQ(shown(PROMPT_DELETED), 0);
    }
    EXPECT_TRUE(exists("3.idx"));
    EXPECT_TRUE(exists("5.idx"));
}

TEST_F(AreaDelete, AFileAreaLosesItsRecordAndItsList)
{
    file_area(1, "General");
    file_area(2, "Uploads");
    put("2.lst", "list");
    rebuild_area_index(AREA_KIND_FILE);
    type("2\r");
    EXPECT_EQ(ask_delete_area(AREA_KIND_FILE), 0);
    EXPECT_EQ(index_areas(AREA_KIND_FILE), (std::vector<int>{1}));
    EXPECT_FALSE(exists("2.inf"));
    EXPECT_FALSE(exists("2.lst"));
    EXPECT_TRUE(exists("1.inf"));
    EXPECT_EQ(shown(PROMPT_DELETED), 1);
}

TEST_F(AreaDelete, ACallerInTheDeletedAreaMovesToTheLowestOpenOne)
{
    msg_area(2, "Closed", "S255");
    msg_area(4, "Open");
    msg_area(6, "Going");
    rebuild_area_index(AREA_KIND_MSG);
    // The caller stands in the area about to go. Area 2 is lower than 4 but closed to the caller,
    // so the move must pass it over.
    state.session.msg_area = 6;
    EXPECT_EQ(delete_area(6, AREA_KIND_MSG), 0);
    EXPECT_EQ(state.session.msg_area, 4);
}

TEST_F(AreaDelete, AMissingIndexDeletesNothing)
{
    // The index is deliberately not built here, so the delete fails with the record still on disk.
    msg_area(3, "Area");
    EXPECT_EQ(delete_area(3, AREA_KIND_MSG), -1);
    EXPECT_TRUE(exists("3.idx"));
    EXPECT_EQ(shown(PROMPT_WRITE_ERROR), 1);
    EXPECT_EQ(delete_area(-1, AREA_KIND_MSG), -1);
    EXPECT_EQ(delete_area(1000, AREA_KIND_MSG), -1);
}

TEST_F(AreaDelete, ADamagedIndexIsRebuiltBeforeTheEntryGoes)
{
    for (int16_t n : {3, 5}) msg_area(n, "Area");
    // An index entry is 114 bytes, so 100 bytes cannot be whole entries. The rebuild has to come
    // first: run after the entry was dropped but with 5.idx still there, it would list area 5
    // again.
    put("index.msg", std::string(100, 'x'));
    EXPECT_EQ(delete_area(5, AREA_KIND_MSG), 0);
    EXPECT_EQ(index_areas(AREA_KIND_MSG), (std::vector<int>{3}));
    EXPECT_FALSE(exists("5.idx"));
}

}  // namespace
