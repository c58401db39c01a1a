/*
 * Runs the node program's own wiring on a temporary board and checks what message_base() answers
 * about areas: sponsorship, area name, menu screen and last-read records. Packing is reached
 * through the menu command table instead. The wiring must be done before a provider is called, and
 * an area must be made before messages can be posted to it.
 */
#include "messages/areas/msg_area_access.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "apps/vlnr/menu_commands.h"
#include "apps/vlnr/wiring.h"
#include "layouts/command_numbers.h"
#include "layouts/text_field.h"
#include "session/dispatch/dispatch.h"
#include "session/providers/message_base.h"
#include "store/msgbase/msgbase.h"
#include "tests/support/temp_board.h"

namespace {

// A board of the node program on drive N:, with the program's wiring.
class MsgAreaAccess : public TempBoardTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(open_board('N', "msgareas"));
        wire_node_program();
        for (const char* dir : {"MSGBASE", "SYSTEM", "SCREENS"}) ::mkdir(host(dir).c_str(), 0755);
        set_text_field(state_.config.msgbase_dir, "N:\\MSGBASE");
        set_text_field(state_.config.system_dir, "N:\\SYSTEM");
        set_text_field(state_.config.screens_dir, "N:\\SCREENS");
        state_.session.user.online_sl = 20;
    }
    void TearDown() override
    {
        close_board();
        wire_node_program();
    }
    void make_area(int16_t number, const char* name, const char* sponsor)
    {
        MSGAREA a = {};
        init_msg_area(&a, number, 0);
        set_text_field(a.name, name);
        set_text_field(a.sponsor_sacs, sponsor);
        ASSERT_EQ(create_msg_area(number, &a), MSG_OK);
    }
    // Posts one short message with the given status and returns the number it was given; a deleted
    // status leaves something for the pack to remove.
    uint16_t post(int16_t area, uint8_t status)
    {
        MSGHDR h = {};
        h.status = status;
        uint16_t n = 0;
        EXPECT_EQ(post_msg(area, &h, "text\n", 5, 0, &n), MSG_OK);
        return n;
    }
};

TEST_F(MsgAreaAccess, SponsorOfTheAreaByItsCondition)
{
    make_area(3, "Open", "");
    make_area(4, "Closed", "s255");
    // The condition "mm" itself asks whether the caller is the area's sponsor, so answering it
    // leads back to the same question.
    make_area(5, "Self", "mm");
    EXPECT_EQ(message_base().is_msg_area_sponsor(&state_.session.user, 3), 1);
    EXPECT_EQ(message_base().is_msg_area_sponsor(&state_.session.user, 4), 0);
    // Area 9 was never made and 1000 is past the last number; both answer 0 rather than fail.
    EXPECT_EQ(message_base().is_msg_area_sponsor(&state_.session.user, 9), 0);
    EXPECT_EQ(message_base().is_msg_area_sponsor(&state_.session.user, 1000), 0);
    state_.session.msg_area = 3;
    // The number -1 stands for the caller's current area, here 3.
    EXPECT_EQ(message_base().is_msg_area_sponsor(&state_.session.user, -1), 1);
    // A Sponsor SACS that asks for the sponsor condition ends.
    EXPECT_EQ(message_base().is_msg_area_sponsor(&state_.session.user, 5), 0);
}

TEST_F(MsgAreaAccess, NameOfTheCurrentArea)
{
    make_area(6, "Chatter", "");
    state_.session.msg_area = 6;
    char name[40] = "x";
    message_base().get_msg_area_name(name, sizeof name);
    EXPECT_STREQ(name, "Chatter");
    // Area 7 does not exist. The buffer still holds "Chatter", so the empty result shows that it
    // is cleared rather than left alone.
    state_.session.msg_area = 7;
    message_base().get_msg_area_name(name, sizeof name);
    EXPECT_STREQ(name, "");
}

TEST_F(MsgAreaAccess, MenuScreenOfTheArea)
{
    char out[82];
    message_base().get_msg_menu_name(12, out);
    // With no screen of its own, the area gets the common name. Once MAREA12.ANS exists its name
    // is returned instead, without the extension, and the upper-case file is found for a
    // lower-case name.
    EXPECT_STREQ(out, "N:\\SCREENS\\msgbase");
    ASSERT_TRUE(write_host_file(host("SCREENS/MAREA12.ANS"), "x"));
    message_base().get_msg_menu_name(12, out);
    EXPECT_STREQ(out, "N:\\SCREENS\\marea12");
}

TEST_F(MsgAreaAccess, PackCommandPacksTheCurrentAreaForced)
{
    make_area(2, "Packed", "");
    post(2, 0);
    post(2, MSGSTATUS_DELETED);
    post(2, 0);
    state_.session.msg_area = 2;
    const MENUCOMMAND* row = nullptr;
    // The function is looked up by command number in the menu table, so the test also shows that
    // the command is tied to a working feature.
    for (size_t i = 0; i < MENU_COMMAND_COUNT; i++)
        if (MENU_COMMANDS[i].first == CMD_PACK_MSG_BASE) row = &MENU_COMMANDS[i];
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->feature, FEATURE_NOT_BUILT);
    MENUCMD cmd = {};
    EXPECT_EQ(row->feature(&cmd), FEATURE_DONE);
    MSGAREA a = {};
    ASSERT_EQ(read_msg_area(&a, 2), 0);
    // Three were posted and the second was deleted, leaving two. A last number of 2 shows that the
    // survivors, once 1 and 3, were renumbered.
    EXPECT_EQ(a.msg_count, 2);
    EXPECT_EQ(a.last_number, 2);
}

TEST_F(MsgAreaAccess, ResetLastReadThroughTheProvider)
{
    make_area(1, "One", "");
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    ASSERT_TRUE(write_host_file(host("MSGBASE/1.lr"), std::string("\x05\x00\x01", 3)));
    message_base().reset_lastread(1, 0);
    // The first two bytes go to zero and the third keeps its value.
    EXPECT_EQ(read_host_file(host("MSGBASE/1.lr"), ""), std::string("\x00\x00\x01", 3));
}

}  // namespace
