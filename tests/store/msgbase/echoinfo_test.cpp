/*
 * Checks the list of messages waiting for export, read back as raw bytes of echoinfo.dat. Entries
 * get there through append_echoinfo or through rebuild_echoinfo, which scans the areas;
 * consume_echoinfo hands them to a callback that marks what it has handled, and the rest stays in
 * the file. The queries by group look at the same list, so their answers change as entries come
 * and go.
 */
#include "store/msgbase/echoinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/store/msgbase/msgbase_board.h"

namespace {

class EchoInfo : public MsgBaseBoard {
protected:
    std::string list() { return file("MSGBASE/echoinfo.dat"); }
};

// Four bytes, low byte first in each pair: area 1005 (0x03ED) with number 4 gives ED 03 04 00.
std::string entry(int area, int number)
{
    return std::string{char(area & 0xFF), char((area >> 8) & 0xFF), char(number & 0xFF), char((number >> 8) & 0xFF)};
}

// The export of areas that have a message path: marks their entries.
void export_area_5(ECHOINFO* e, void*)
{
    // An entry left unchanged counts as not handled and stays in the list.
    if (e->area != 5) return;
    e->area = static_cast<int16_t>(e->area + ECHOINFO_EXPORTED);
    e->number = 0;
}

TEST_F(EchoInfo, AppendsInOrder)
{
    EXPECT_EQ(append_echoinfo(5, 12), 0);
    EXPECT_EQ(append_echoinfo(5, 13), 0);
    EXPECT_EQ(list(), entry(5, 12) + entry(5, 13));
}

TEST_F(EchoInfo, ConsumingAllDeletesTheList)
{
    append_echoinfo(5, 12);
    append_echoinfo(5, 13);
    EXPECT_EQ(consume_echoinfo(export_area_5, nullptr), 0);
    EXPECT_EQ(list(), "<missing>");
}

TEST_F(EchoInfo, EntriesNotHandledStay)
{
    append_echoinfo(5, 12);
    append_echoinfo(7, 3);
    ASSERT_TRUE(write_host_file(host("MSGBASE/echoinfo.dat"), list() + entry(1005, 4) + entry(6, 0)));
    EXPECT_EQ(consume_echoinfo(export_area_5, nullptr), 0);
    // The entry for area 6 goes although the callback did not touch it, because its number is 0.
    // The other two keep their order.
    EXPECT_EQ(list(), entry(7, 3) + entry(1005, 4));
}

TEST_F(EchoInfo, PendingEntriesByGroupAndKind)
{
    make_area(5, 300, AREA_ECHOMAIL);
    EXPECT_EQ(check_echo_posted(256, 0), 0);  // no list
    append_echoinfo(5, 12);
    // 256 finds the entry although area 5 is in group 0, while asking for group 1 below does not.
    EXPECT_EQ(check_echo_posted(256, 0), 1);
    EXPECT_EQ(check_echo_posted(0, 0), 1);  // a new area is in group 0
    EXPECT_EQ(check_echo_posted(1, 0), 0);
    EXPECT_EQ(check_echo_posted(256, 1), 0);
    EXPECT_EQ(is_area_in_group(5, 0), 1);
    EXPECT_EQ(is_area_in_group(5, 3), 0);
    EXPECT_EQ(is_area_in_group(9, 0), 0);
    consume_echoinfo(export_area_5, nullptr);
    EXPECT_EQ(check_echo_posted(256, 0), 0);
}

TEST_F(EchoInfo, RebuildTakesUnsentLiveMessagesOfMailAreas)
{
    make_area(1, 300, AREA_ECHOMAIL);
    make_area(2, 300, AREA_NETMAIL);
    make_area(3, 300, AREA_LOCAL);
    make_area(4, 300, AREA_ECHOMAIL);
    post(1, "a");
    post(1, "sent", 0, 0, MSGATTR_SENT);
    post(1, "b", 0, MSGSTATUS_UNVALIDATED);
    post(2, "c");
    post(3, "local");
    post(4, "sent", 0, 0, MSGATTR_SENT);
    post(4, "gone", 0, MSGSTATUS_DELETED);
    append_echoinfo(9, 9);
    EXPECT_EQ(rebuild_echoinfo(), 0);
    // The entry for area 9 is gone because the rebuild replaces the list. Message 3 of area 1 is
    // in it: being unvalidated does not hold a message back, while being sent or deleted does.
    EXPECT_EQ(list(), entry(1, 1) + entry(1, 3) + entry(2, 1));
}

TEST_F(EchoInfo, AListThatCannotBeWrittenIsLogged)
{
    // Just the message base directory is broken; the error log lives in the system directory and
    // can still be written.
    set_text_field(state_.config.msgbase_dir, "M:\\NOSUCHDIR");
    EXPECT_EQ(append_echoinfo(5, 1), -1);
    EXPECT_NE(error_log().find("echoinfo.dat"), std::string::npos);
}

}  // namespace
