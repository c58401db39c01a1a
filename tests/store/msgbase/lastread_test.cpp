/*
 * Checks the last-read files byte by byte. Each area has one file with a three-byte record per
 * user, found by user number: the last-read number, low byte first, then a flags byte. The tests
 * write such a file, call the function and compare the whole file or one record, which shows both
 * the padding when a record lies past the end and that other users' records stay as they were.
 */
#include "store/msgbase/lastread.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/store/msgbase/msgbase_board.h"

namespace {

class LastRead : public MsgBaseBoard {
protected:
    std::string lr(int area) { return file("MSGBASE/" + std::to_string(area) + ".lr"); }
    void write_lr(int area, const std::string& bytes)
    {
        ASSERT_TRUE(write_host_file(host("MSGBASE/" + std::to_string(area) + ".lr"), bytes));
    }
};

// Users 0..4: last-read 1..5, user 3 leaves the area out of the combined scan.
const std::string FIVE_USERS("\x01\x00\x00\x02\x00\x00\x03\x00\x00\x04\x00\x01\x05\x00\x00", 15);

TEST_F(LastRead, ARecordPastTheEndReadsAsNothing)
{
    write_lr(3, FIVE_USERS);
    // Starting from 9 shows that both values are set to 0 and not just left alone.
    uint16_t last = 9;
    uint8_t flags = 9;
    get_lastread(3, &last, &flags, 7);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(lr(3), FIVE_USERS);
    get_lastread(3, &last, &flags, 3);
    EXPECT_EQ(last, 4);
    EXPECT_EQ(flags, 1);
    get_lastread(8, &last, &flags, 0);  // no file
    EXPECT_EQ(last, 0);
}

TEST_F(LastRead, WritingPastTheEndPadsWithZeroRecords)
{
    write_lr(3, FIVE_USERS);
    ASSERT_EQ(set_lastread(3, 0x0102, 1, 7), 0);
    // User 7 starts at byte 21 and the file ends at 15, so users 5 and 6 get six zero bytes
    // between. 0x0102 is stored as 02 01.
    EXPECT_EQ(lr(3), FIVE_USERS + std::string(6, '\0') + std::string("\x02\x01\x01", 3));
}

TEST_F(LastRead, AShortTailIsPaddedToWholeRecords)
{
    write_lr(3, FIVE_USERS + "\x07");
    ASSERT_EQ(set_lastread(3, 9, 0, 6), 0);
    // The stray 07 at byte 15 is part of a record for user 5. It is cleared, not kept as a
    // last-read number, and user 6 follows at byte 18.
    EXPECT_EQ(lr(3), FIVE_USERS + std::string(3, '\0') + std::string("\x09\x00\x00", 3));
}

TEST_F(LastRead, AGuestLeavesTheRecordsAlone)
{
    state_.session.user.user_number = 2;
    state_.session.user.flags = USERF_GUEST;
    write_lr(3, FIVE_USERS);
    EXPECT_EQ(set_my_lastread(3, 40, 0), 1);
    EXPECT_EQ(lr(3), FIVE_USERS);
    state_.session.user.flags = 0;
    EXPECT_EQ(set_my_lastread(3, 40, 0xFF), 0);
    uint16_t last;
    uint8_t flags;
    get_my_lastread(3, &last, &flags);
    EXPECT_EQ(last, 40);
    // Of the 0xFF passed in, just the lowest bit comes back.
    EXPECT_EQ(flags, 1);
}

TEST_F(LastRead, ResetInEveryAreaKeepsTheSkipMarksAddingAUserClearsThem)
{
    write_lr(3, FIVE_USERS);
    write_lr(4, FIVE_USERS);
    write_lr(5, std::string("\x01\x00\x00", 3));  // user 3 has no record here
    // Area -1 stands for every area. User 3's record is at bytes 9 to 11, and area 5, whose file
    // ends before that, is not made longer.
    reset_lastread(-1, 3);
    EXPECT_EQ(lr(3).substr(9, 3), std::string("\x00\x00\x01", 3));
    EXPECT_EQ(lr(4).substr(9, 3), std::string("\x00\x00\x01", 3));
    EXPECT_EQ(lr(5), std::string("\x01\x00\x00", 3));
    USERREC user = {};
    user.user_number = 3;
    reset_user_lastreads(&user);
    EXPECT_EQ(lr(3).substr(9, 3), std::string(3, '\0'));
    EXPECT_EQ(lr(3).substr(0, 9), FIVE_USERS.substr(0, 9));
}

TEST_F(LastRead, ResetOfOneAreaMakesTheRecordWhenMissing)
{
    reset_lastread(6, 2);
    // Naming one area does create the record: users 0 to 2 take nine bytes.
    EXPECT_EQ(lr(6), std::string(9, '\0'));
    write_lr(3, FIVE_USERS);
    reset_area_lastreads(3);
    // The numbers of all five users are cleared, but the mark of user 3 at byte 11 stays.
    EXPECT_EQ(lr(3), std::string("\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0", 15));
}

}  // namespace
