/*
 * Covers the check for unread personal mail, the choice of areas for the combined scan, and the
 * counts of new messages. The fixture lays three areas and moves the second into another group
 * than the caller's. The tests post messages, run a command with its argument string, and then
 * compare the text sent, the last-read records and the header flags. The text is taken anew after
 * each command, so every check sees only what was sent since the one before.
 */
#include "messages/mailcheck/mail_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/reader/msg_reader.h"
#include "session/providers/message_base.h"
#include "tests/messages/reader/reader_call.h"

namespace {

using V = std::vector<std::string>;

class MailCheck : public ReaderCall {
protected:
    void SetUp() override
    {
        ReaderCall::SetUp();
        area(1, "General");
        area(2, "Other group");
        area(3, "Third");
        MSGAREAHOLD hold;
        ASSERT_EQ(hold_msg_area(&hold, 2), MSG_OK);
        hold.record.groups[0] = 5;
        // All four groups of area 2 become 5 while the caller is in group 0, so no slot is left
        // that lets the area in.
        hold.record.groups[1] = hold.record.groups[2] = hold.record.groups[3] = 5;
        ASSERT_EQ(write_msg_area_record(&hold), MSG_OK);
        release_msg_area(&hold);
        // The index is rebuilt after the record is written, so that it is made from the changed
        // groups.
        index_areas();
        // Output from the setup is thrown away here, so the tests start with nothing sent.
        sent();
    }
};

TEST_F(MailCheck, ListsTheAreasWithUnreadMailAndReadsThem)
{
    // Only b and e count as unread personal mail: a is to All, c is already received, d lies in
    // the other group and f is deleted. The e is found by the caller's real name, the b by the
    // alias.
    post(1, "a", "Bob", "All");
    uint16_t to_me = post(1, "b", "Bob", "Ann", 0, MSGATTR_PRIVATE);
    post(1, "c", "Bob", "Ann", 0, MSGATTR_RECEIVED);
    post(2, "d", "Bob", "Ann");
    post(3, "e", "Bob", "Ann Reader");
    post(3, "f", "Bob", "Ann", 0, 0, MSGSTATUS_DELETED);
    // Yes to [Q168] goes on to reading the mail found, with one N for each of the two messages.
    reader_keys({"N", "N"}, {{"[Q168]", "Y"}});
    check_personal_mail("");
    std::string seen = text_sent();
    EXPECT_NE(seen.find("[P165]"), std::string::npos);
    EXPECT_NE(seen.find("[P167]"), std::string::npos);
    EXPECT_NE(seen.find("General  1 message(s)"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Third  1 message(s)"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Other group"), std::string::npos) << "another group is left out";
    EXPECT_EQ(bodies(seen), (V{"b", "e"}));
    EXPECT_TRUE(header(1, to_me).attr & MSGATTR_RECEIVED);
    EXPECT_EQ(lastread_of(1), 0) << "the mail check leaves the last-read records";
    EXPECT_EQ(lastread_of(3), 0);
}

TEST_F(MailCheck, AllGroupsTakeTheOtherGroupToo)
{
    post(2, "d", "Bob", "Ann");
    answers({{"[Q168]", "N"}});
    check_personal_mail("/AG");
    EXPECT_NE(text_sent().find("Other group  1 message(s)"), std::string::npos);
}

TEST_F(MailCheck, NoMail)
{
    post(1, "a", "Bob", "All");
    check_personal_mail("");
    std::string seen = text_sent();
    EXPECT_NE(seen.find("[P166]"), std::string::npos) << seen;
}

TEST_F(MailCheck, FindsMailInManyHeaders)
{
    // The remainder is 7 for 7, 107, 207, 307, 407 and 507, which gives six messages. The
    // lower-case "ann" also shows that case does not matter in the match.
    for (int i = 0; i < 600; ++i) post(3, std::to_string(i), "Bob", i % 100 == 7 ? "ann" : "All");
    std::vector<MAILCOUNT> found = find_personal_mail(true);
    // This must stop the test when nothing is found, since the next lines read the first element.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].area, 3);
    EXPECT_EQ(found[0].count, 6);
}

TEST_F(MailCheck, SetAndClearChooseTheCombinedScan)
{
    // SET leaves areas out of the combined scan and CLEAR takes them in again. The 1200 names no
    // area of this tree and must not disturb the other two.
    edit_combined_scan("SET 1 3 1200");
    uint16_t lr = 0;
    uint8_t flags = 0;
    get_my_lastread(1, &lr, &flags);
    EXPECT_EQ(flags & LASTREAD_SKIP_COMBINED, LASTREAD_SKIP_COMBINED);
    get_my_lastread(3, &lr, &flags);
    EXPECT_EQ(flags & LASTREAD_SKIP_COMBINED, LASTREAD_SKIP_COMBINED);
    edit_combined_scan("CLEAR 3");
    get_my_lastread(3, &lr, &flags);
    EXPECT_EQ(flags & LASTREAD_SKIP_COMBINED, 0);
    EXPECT_EQ(text_sent(), "") << "SET and CLEAR print nothing";
}

TEST_F(MailCheck, ANewUserNumberStartsWithNothingReadOrLeftOut)
{
    ASSERT_EQ(set_lastread(1, 9, LASTREAD_SKIP_COMBINED, 4), 0);
    // User number 4 is given out afresh, so both the last-read 9 and the flag stored above must
    // go.
    message_base().reset_lastread(-1, 4);
    // Both values start at 1, so a call that left them untouched would fail the checks for 0.
    uint16_t lr = 1;
    uint8_t flags = 1;
    get_lastread(1, &lr, &flags, 4);
    EXPECT_EQ(lr, 0);
    EXPECT_EQ(flags, 0);
}

TEST_F(MailCheck, TheCombinedScanReadsTheChosenAreas)
{
    post(1, "a");
    post(3, "c");
    post(1, "b");
    // SETALL leaves out every area and CLEAR 3 brings back the third, so the first scan shows only
    // c.
    edit_combined_scan("SETALL");
    edit_combined_scan("CLEAR 3");
    reader_keys({"N"});
    read_messages("/COMBINED", nullptr);
    EXPECT_EQ(bodies(text_sent()), V{"c"});
    // All areas take part again, but the first scan stored 1 as the last-read of area 3, so
    // START=new finds only a and b.
    edit_combined_scan("CLRALL");
    EXPECT_NE(text_sent().find("[P259]"), std::string::npos);
    reader_keys({"N", "N", "N"});
    read_messages("/COMBINED/START=new", nullptr);
    EXPECT_EQ(bodies(text_sent()), (V{"a", "b"})) << "area 3 was read already";
    EXPECT_EQ(lastread_of(1), 2);
    EXPECT_EQ(lastread_of(3), 1);
}

TEST_F(MailCheck, ListsTheNewMessageCounts)
{
    std::string prompts = file("PROMPTS.NUM");
    // The new format puts bars between the values, so that one search can check a whole line. The
    // prompts have to be loaded again before it counts.
    replace_prompt(prompts, "msg base stats format", "[/DATA0|/DATA1|/DATA2|/DATA3|/DATA4]\r\n");
    put("PROMPTS.NUM", prompts);
    ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    post(1, "a");
    post(1, "b");
    post(1, "c");
    // With 1 as the last-read, two of the three messages are new, which is the 2 at the end of the
    // expected line.
    ASSERT_EQ(set_my_lastread(1, 1, 0), 0);
    edit_combined_scan("SET 3");
    edit_combined_scan("");
    std::string seen = text_sent();
    EXPECT_NE(seen.find("[P272]"), std::string::npos);
    EXPECT_NE(seen.find("[General|    1|    3|    3|    2]"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("[Third"), std::string::npos) << "left out of the combined scan";
    NEWCOUNTS c{};
    // Area 3 holds no messages: the count itself succeeds and reports that there is nothing new.
    ASSERT_TRUE(count_new_messages(3, 0, &c));
    EXPECT_FALSE(c.any);
}

}  // namespace
