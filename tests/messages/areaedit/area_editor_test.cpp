/*
 * Drives the message area editor through whole runs on a temporary drive and checks what it leaves
 * on disk. Most tests queue local keys first and then call edit_msg_area with command data such as
 * "/A=7/D=2", because the editor reads its keys during that call. They then read back the area
 * record, index, files or sent text. The remaining tests call the option parsers, the template
 * functions and move_area directly.
 */
#include "messages/areaedit/area_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "layouts/text_field.h"
#include "platform/input/bios_keyboard.h"
#include "platform/terminal/remote_keys.h"
#include "session/providers/node_queues.h"
#include "store/areaidx/area_index.h"
#include "store/msgbase/msgbase.h"
#include "tests/support/local_keys.h"
#include "tests/support/session_call.h"

namespace {

class AreaEditor : public SessionCall {
protected:
    // The key queue is emptied both before and after each test, so keys one editor run left unread
    // cannot steer the next one.
    void SetUp() override
    {
        SessionCall::SetUp();
        use_temp_drive("areaedit");
        bios_flush_keys();
    }
    void TearDown() override
    {
        bios_flush_keys();
        SessionCall::TearDown();
    }
    static void press(std::initializer_list<uint16_t> keys) { press_local_keys(keys); }
    static void press_text(const char* text) { press_local_text(text); }
    // A failed read is reported with the area number but does not end the test, since ASSERT
    // cannot be used in a function that returns a value. The record starts as zeros.
    static MSGAREA area_record(int n)
    {
        MSGAREA r{};
        EXPECT_EQ(read_msg_area(&r, static_cast<int16_t>(n)), 0) << n;
        return r;
    }
    // The 5 passed below is the byte length of "text\n". An ASSERT failing here leaves only this
    // helper, so the calling test records the failure and carries on.
    void post(int area, const char* subject)
    {
        MSGHDR h{};
        set_text_field(h.subject, subject);
        set_text_field(h.from, "Sysop");
        set_text_field(h.to, "All");
        uint16_t number = 0;
        ASSERT_EQ(post_msg(static_cast<int16_t>(area), &h, "text\n", 5, 0, &number), MSG_OK);
    }
};

TEST_F(AreaEditor, ClosedFieldListsTakeNumbersAndRangesWithoutTheirEnd)
{
    // Fields are numbered from 1, so the array needs one slot more than the field count, and slot
    // 0 is not looked at. Starting view as true shows that a list without "v" clears it.
    bool closed[AREA_FIELD_COUNT + 1];
    bool view = true;
    parse_closed_fields("2,5-8,12", closed, &view);
    EXPECT_FALSE(view);
    for (int n = 1; n <= AREA_FIELD_COUNT; ++n)
        EXPECT_EQ(closed[n], n == 2 || n == 5 || n == 6 || n == 7 || n == 12) << n;
    // A range may run downwards and still omits its end: 9-6 closes 9, 8 and 7. The same array is
    // used again, so 2, 5 and 12 from the first list must be cleared by the call.
    parse_closed_fields("9-6 50 0", closed, &view);
    for (int n = 1; n <= AREA_FIELD_COUNT; ++n) EXPECT_EQ(closed[n], n == 9 || n == 8 || n == 7) << n;
    // A range past the fields closes up to the last one, at once.
    parse_closed_fields("40-99999999999999", closed, &view);
    for (int n = 1; n <= AREA_FIELD_COUNT; ++n) EXPECT_EQ(closed[n], n >= 40) << n;
    parse_closed_fields("v", closed, &view);
    EXPECT_TRUE(view);
}

TEST_F(AreaEditor, OptionsOfTheCommandData)
{
    AREAEDITOPTIONS o = parse_area_options("/A=12/D=3/E=2,4");
    EXPECT_TRUE(o.has_area);
    EXPECT_EQ(o.area, 12);
    EXPECT_EQ(o.templ, 3);
    EXPECT_STREQ(o.closed, "2,4");
    // With no /A the area is marked absent by has_area, which keeps it apart from a given area 0.
    // A missing /E leaves a null pointer, not an empty string.
    o = parse_area_options("");
    EXPECT_FALSE(o.has_area);
    EXPECT_EQ(o.templ, 0);
    EXPECT_EQ(o.closed, nullptr);
}

TEST_F(AreaEditor, ANegativeAreaEditsThatTemplate)
{
    press({KEY_ESC});
    edit_msg_area("/A=-4");
    // Templates count from 1, so number 4 is the fourth record, at offset 3 * sizeof(MSGAREA).
    // Writing it to a file that did not exist yet leaves the first record as zeros.
    std::string bytes = file("defaults.msg");
    ASSERT_EQ(bytes.size(), 4 * sizeof(MSGAREA));
    MSGAREA t;
    std::memcpy(&t, bytes.data() + 3 * sizeof t, sizeof t);
    EXPECT_STREQ(t.name, "Message Default #4");
    EXPECT_EQ(bytes.substr(0, sizeof t), std::string(sizeof t, '\0'));
}

TEST_F(AreaEditor, ANewAreaMadeFromATemplateKeepsTheTemplatesSettingsAndIsIndexed)
{
    MSGAREA t{};
    // A negative number makes init_msg_area fill in a template: -2 is template 2, the one /D=2
    // names below.
    init_msg_area(&t, -2, 0);
    set_text_field(t.post_sacs, "S20");
    set_text_field(t.origin_line, "From the template");
    ASSERT_EQ(write_area_default(2, 0, &t), 0);
    press({KEY_ESC});
    edit_msg_area("/A=7/D=2");
    MSGAREA r = area_record(7);
    EXPECT_STREQ(r.post_sacs, "S20");
    EXPECT_STREQ(r.origin_line, "From the template");
    // The name is the one setting checked here that does not come from the template: it is made
    // from the new area's own number.
    EXPECT_STREQ(r.name, "Message Base #7");
    EXPECT_TRUE(exists("7.dta"));
    std::vector<AREAIDX> entries;
    ASSERT_EQ(load_area_index(AREA_KIND_MSG, &entries), AREAIDX_OK);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].area, 7);
    EXPECT_STREQ(entries[0].name, "Message Base #7");
}

TEST_F(AreaEditor, TypingOnTheNameRenamesTheAreaAndItsIndexEntry)
{
    // The editor opens on the name field, so the typed text lands there without any arrow key.
    press_text("Chat\r");
    press({KEY_ESC});
    edit_msg_area("/A=3");
    MSGAREA r = area_record(3);
    EXPECT_NE(std::string(r.name).find("Chat"), std::string::npos) << r.name;
    std::vector<AREAIDX> entries;
    ASSERT_EQ(load_area_index(AREA_KIND_MSG, &entries), AREAIDX_OK);
    ASSERT_EQ(entries.size(), 1u);
    // Comparing with the record, not with a fixed string, checks that the index and the area file
    // agree on the name.
    EXPECT_STREQ(entries[0].name, r.name);
}

TEST_F(AreaEditor, ResetEmptiesTheAreaAndKeepsItsSettings)
{
    MSGAREA a{};
    init_msg_area(&a, 4, 0);
    set_text_field(a.post_sacs, "S50");
    ASSERT_EQ(create_msg_area(4, &a), MSG_OK);
    post(4, "one");
    post(4, "two");
    ASSERT_EQ(area_record(4).msg_count, 2);
    // From the name: Down to Max Age, Right to Max Msgs, Ann. Msg and Reset/Num.
    press({KEY_DOWN, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 'x', KEY_ESC});
    edit_msg_area("/A=4");
    // After the reset the index file holds just the area record and the data file is empty.
    // Message numbers start over too: last_number is 0, so the next post becomes number 1.
    MSGAREA r = area_record(4);
    EXPECT_EQ(r.msg_count, 0);
    EXPECT_EQ(r.last_number, 0);
    EXPECT_STREQ(r.post_sacs, "S50");
    EXPECT_EQ(file("4.idx").size(), sizeof(MSGAREA));
    EXPECT_EQ(file("4.dta").size(), 0u);
    post(4, "again");
    EXPECT_EQ(area_record(4).last_number, 1);
}

TEST_F(AreaEditor, GroupOneSpreadsOnlyOverFourEqualGroups)
{
    // Four steps left from the name reach the first group. The new area has four equal groups, so
    // the 7 typed there is copied to the others.
    press({KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, '7', '\r', KEY_ESC});
    edit_msg_area("/A=5");
    MSGAREA r = area_record(5);
    EXPECT_EQ(r.groups[0], 7);
    EXPECT_EQ(r.groups[1], 7);
    EXPECT_EQ(r.groups[3], 7);

    MSGAREA b{};
    init_msg_area(&b, 6, 0);
    // With groups 0, 3, 0, 0 the four are not equal, so typing 7 gives 7, 3, 0, 0 and the other
    // three stay as they were.
    b.groups[1] = 3;
    ASSERT_EQ(create_msg_area(6, &b), MSG_OK);
    press({KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_LEFT, '7', '\r', KEY_ESC});
    edit_msg_area("/A=6");
    r = area_record(6);
    EXPECT_EQ(r.groups[0], 7);
    EXPECT_EQ(r.groups[1], 3);
    EXPECT_EQ(r.groups[2], 0);
}

TEST_F(AreaEditor, ChoicesStepThroughTheirValuesInTheirBits)
{
    // Down twice: Max Age, then Echo Type, stepped twice; Right: Public/Private once.
    press({KEY_DOWN, KEY_DOWN, 'x', 'x', KEY_RIGHT, 'x', KEY_ESC});
    edit_msg_area("/A=2");
    MSGAREA r = area_record(2);
    EXPECT_EQ(msg_area_echo_type(r), AREA_NETMAIL);
    // The privacy value shares the flags word with other settings, so it is masked and shifted
    // down before it is compared.
    EXPECT_EQ((r.flags & MSGAREA_PRIVACY_MASK) >> MSGAREA_PRIVACY_SHIFT, PRIV_PUBLIC);
}

TEST_F(AreaEditor, ClosedFieldsShowCantAndAreSkipped)
{
    // The name is closed: typing lands on Max Age, the first open field.
    press_text("12\r");
    press({KEY_ESC});
    edit_msg_area("/A=8/E=1");
    MSGAREA r = area_record(8);
    EXPECT_STREQ(r.name, "Message Base #8");
    EXPECT_EQ(r.max_age, 12);
    EXPECT_NE(text_sent().find("CAN'T"), std::string::npos);
}

// A post on another node while the sysop has the editor open: the editor's
// record goes back under the area's hold with the counts as the hold finds
// them, so the message stays counted.
int posted_while_editing = 0;
// Takes the place of the poll_queue hook, which the editor calls while it is open. The first call
// posts to area 4 and then stuffs Escape, so the editor leaves only after the post is on disk.
// Later calls just pass on to the default hook. The counter sits outside the function because the
// hook takes no arguments.
int post_once_and_leave()
{
    if (posted_while_editing++ == 0) {
        MSGHDR h{};
        set_text_field(h.subject, "meanwhile");
        uint16_t number = 0;
        post_msg(4, &h, "text\n", 5, 0, &number);
        bios_stuff_key(KEY_ESC);
    }
    return NODEQUEUES_NOT_BUILT.poll_queue();
}

TEST_F(AreaEditor, APostMadeWhileTheEditorIsOpenKeepsItsCount)
{
    MSGAREA a{};
    init_msg_area(&a, 4, 0);
    ASSERT_EQ(create_msg_area(4, &a), MSG_OK);
    post(4, "before");
    posted_while_editing = 0;
    // The table is copied and one entry replaced, so the other queue hooks keep working as before.
    NODEQUEUES q = node_queues();
    q.poll_queue = post_once_and_leave;
    install_node_queues(q);
    edit_msg_area("/A=4");
    // Proves the hook really ran; otherwise the counts below would say nothing about a post made
    // during editing.
    EXPECT_EQ(posted_while_editing > 0, true);
    MSGAREA r = area_record(4);
    EXPECT_EQ(r.msg_count, 2);
    EXPECT_EQ(r.last_number, 2);
    // The index file is one area record followed by one header per message, here two.
    EXPECT_EQ(file("4.idx").size(), sizeof(MSGAREA) + 2 * sizeof(MSGHDR));
}

TEST_F(AreaEditor, ViewOnlyChangesNothing)
{
    MSGAREA a{};
    init_msg_area(&a, 9, 0);
    ASSERT_EQ(create_msg_area(9, &a), MSG_OK);
    std::string before = file("9.idx");
    // No key is queued for this run. The index file must stay the same byte for byte.
    edit_msg_area("/A=9/E=V");
    EXPECT_EQ(file("9.idx"), before);
    EXPECT_NE(text_sent().find("Message Base #9"), std::string::npos);
}

TEST_F(AreaEditor, DeletingTemplatesZeroesThemOrCutsTheLast)
{
    MSGAREA t{};
    init_msg_area(&t, -1, 0);
    for (int16_t n = 1; n <= 3; ++n) ASSERT_EQ(write_area_default(n, 0, &t), 0);
    // The template number is the last argument here but the first in the write and read calls.
    // Deleting 2 of 3 zeroes it in place, so template 3 keeps its number and the file its size.
    EXPECT_EQ(delete_area_default(0, 2), 0);
    EXPECT_EQ(file("defaults.msg").size(), 3 * sizeof(MSGAREA));
    MSGAREA back;
    EXPECT_EQ(read_area_default(2, 0, &back), 0);
    EXPECT_EQ(back.name[0], '\0');
    // Number 3 is the last record, so the file is cut to two. Number 7 lies past the end and gives
    // -1.
    EXPECT_EQ(delete_area_default(0, 3), 0);
    EXPECT_EQ(file("defaults.msg").size(), 2 * sizeof(MSGAREA));
    EXPECT_EQ(delete_area_default(0, 7), -1);
}

TEST_F(AreaEditor, MovingAnAreaIsRefusedWhileTheTargetHasFiles)
{
    MSGAREA a{};
    init_msg_area(&a, 4, 0);
    ASSERT_EQ(create_msg_area(4, &a), MSG_OK);
    post(4, "one");
    ASSERT_EQ(update_area_index(&a, AREA_KIND_MSG, 4), 0);
    put("9.lr", "x");
    // One leftover file with the target's number is enough to refuse the move: 0 comes back and
    // area 4 stays. Once 9.lr is gone the same call returns 1.
    EXPECT_EQ(move_area(AREA_KIND_MSG, 4, 9), 0);
    EXPECT_TRUE(exists("4.idx"));
    ASSERT_EQ(unlink((root + "/9.lr").c_str()), 0);
    EXPECT_EQ(move_area(AREA_KIND_MSG, 4, 9), 1);
    EXPECT_FALSE(exists("4.idx"));
    EXPECT_EQ(area_record(9).msg_count, 1);
    std::vector<AREAIDX> entries;
    ASSERT_EQ(load_area_index(AREA_KIND_MSG, &entries), AREAIDX_OK);
    // The index entry has to move along with the files: one entry, now numbered 9, and none left
    // for 4.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].area, 9);
}

}  // namespace
