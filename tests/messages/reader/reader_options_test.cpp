/*
 * Runs the reader with option words after the area in its argument string, and the CHOOSE form of
 * the combined scan editor. A test posts messages to area 1, queues the caller's keys or prompt
 * answers, makes the call and then searches the text that was sent. bodies() gives the message
 * texts in the order shown, and a bracketed prompt number tells whether that prompt appeared.
 * Input has to be queued before the call, which uses it as it runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/mailcheck/mail_check.h"
#include "messages/reader/msg_reader.h"
#include "tests/messages/reader/reader_call.h"

namespace {

using V = std::vector<std::string>;

class ReaderOptions : public ReaderCall {
protected:
    void SetUp() override
    {
        ReaderCall::SetUp();
        area(1, "General");
        index_areas();
        sent();
    }
};

TEST_F(ReaderOptions, HeadersOnlyShowNoTexts)
{
    post(1, "1");
    post(1, "2");
    reader_keys({"N", "N"});
    read_messages("/AREA=1/HEADERS", nullptr);
    std::string seen = text_sent();
    EXPECT_NE(seen.find("[P130:1]"), std::string::npos);
    EXPECT_NE(seen.find("[P130:2]"), std::string::npos);
    EXPECT_EQ(bodies(seen), V{});
}

TEST_F(ReaderOptions, InvalidShowsTheSponsorOnlyUnvalidatedMessages)
{
    state.session.user.online_sl = 200;
    post(1, "1");
    post(1, "2", "Bob", "All", 0, 0, MSGSTATUS_UNVALIDATED);
    reader_keys({"N"}, {{"[Q154]", "Y"}});
    read_messages("/AREA=1/INVALID", nullptr);
    EXPECT_EQ(bodies(text_sent()), V{"2"});
}

TEST_F(ReaderOptions, TheAnnouncementIsShownFirstAndNotAmongTheMessages)
{
    post(1, "1");
    uint16_t ann = post(1, "2");
    MSGAREAHOLD hold;
    ASSERT_EQ(hold_msg_area(&hold, 1), MSG_OK);
    // Message 2 becomes the announcement, so the expected order is 2, 1 although 1 was posted
    // first. The record is written while the area is still held.
    hold.record.announce_number = ann;
    ASSERT_EQ(write_msg_area_record(&hold), MSG_OK);
    release_msg_area(&hold);
    answers({{"[P18]", "\r"}, {"[P159]", "N"}});
    read_messages("/AREA=1/SHOWANN", nullptr);
    EXPECT_EQ(bodies(text_sent()), (V{"2", "1"}));
}

TEST_F(ReaderOptions, NoKeyReadsOnWithoutAsking)
{
    post(1, "1");
    post(1, "2");
    read_messages("/AREA=1/NOKEY", nullptr);
    std::string seen = text_sent();
    EXPECT_EQ(bodies(seen), (V{"1", "2"}));
    EXPECT_EQ(seen.find("[P159]"), std::string::npos);
}

TEST_F(ReaderOptions, ChooseTogglesOneAreaOfTheCombinedScan)
{
    answers({{"[P", "1\r"}});
    edit_combined_scan("CHOOSE");
    std::string seen = text_sent();
    EXPECT_NE(seen.find("[P261]"), std::string::npos) << seen;
    uint16_t lr = 0;
    uint8_t flags = 0;
    get_my_lastread(1, &lr, &flags);
    EXPECT_EQ(flags & LASTREAD_SKIP_COMBINED, LASTREAD_SKIP_COMBINED);
}

TEST_F(ReaderOptions, AStartAboveTheLastShowsNothing)
{
    post(1, "1");
    // Only message 1 exists, so a start of 9 leaves nothing to show, yet prompt 316 is still sent.
    read_messages("/AREA=1/START=9", nullptr);
    std::string seen = text_sent();
    EXPECT_EQ(bodies(seen), V{});
    EXPECT_NE(seen.find("[P316]"), std::string::npos);
}

}  // namespace
