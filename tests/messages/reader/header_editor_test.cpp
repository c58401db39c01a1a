/*
 * Checks the flag editor and the header editor, first on headers held only in memory and then
 * through the reader's own keys. The memory tests queue keystrokes, call the editor and look at
 * the fields it left in the header. The reader tests post messages, run read_messages as a sponsor
 * and read the stored header back.
 */
#include <gtest/gtest.h>

#include <string>

#include "messages/reader/msg_header.h"
#include "messages/reader/msg_reader.h"
#include "tests/messages/reader/reader_call.h"

namespace {

class HeaderEditors : public ReaderCall {
protected:
    void SetUp() override
    {
        ReaderCall::SetUp();
        area(1, "General");
        state.session.user.online_sl = 200;
    }
};

TEST_F(HeaderEditors, FlagsOutsideNetMailKeepOnlyTheLocalOnes)
{
    // The zeroed area is not NetMail, so only the local flags may stay set.
    MSGAREA a = {};
    MSGHDR h = {};
    type_when_waiting("AP0");
    edit_msg_flags(&h, &a);
    EXPECT_EQ(h.attr, MSGATTR_PRIVATE) << "FileAttached is masked off at once";
}

TEST_F(HeaderEditors, NetMailFileFlagsFollowFileAttached)
{
    MSGAREA a = {};
    a.flags = static_cast<uint16_t>(AREA_NETMAIL << MSGAREA_ECHO_TYPE_SHIFT);
    MSGHDR h = {};
    // The keys 8 and 9 come while FileAttached is off, so what they set is dropped. A then sets
    // FileAttached, and 0 ends the editor.
    type_when_waiting("89A0");
    edit_msg_flags(&h, &a);
    EXPECT_EQ(h.attr, MSGATTR_FILE_ATTACHED);
    EXPECT_EQ(h.net_flags, 0) << "KFS and TFS went while FileAttached was off";
    // The same header goes in again with FileAttached still on, so this time 8 and 9 can take
    // effect.
    type_when_waiting("890");
    edit_msg_flags(&h, &a);
    EXPECT_EQ(h.net_flags, MSGNET_KFS) << "TFS goes when KFS is set";
}

TEST_F(HeaderEditors, NumbersStayBetweenTheNeighbours)
{
    MSGAREA a = {};
    MSGHDR h = {};
    h.number = 5;
    // Key 8 asks for a number. The limits 4 and 9 are themselves excluded, so 9 and 3 are both
    // refused and the number stays 5.
    type_when_waiting("8\r9\r8\r3\rX");
    EXPECT_EQ(edit_msg_header(&h, &a, 4, 9), 1);
    EXPECT_EQ(h.number, 5) << "9 is the next message's number";
    type_when_waiting("86\rQ");
    // Q returns 0 but leaves the 6 in the header in memory. The return value, not the header,
    // tells the caller whether to store it.
    EXPECT_EQ(edit_msg_header(&h, &a, 4, 9), 0);
    EXPECT_EQ(h.number, 6);
}

TEST_F(HeaderEditors, NoLinkNamesTheMessageItself)
{
    MSGAREA a = {};
    MSGHDR h = {};
    h.number = 5;
    // A, B and 9 each take a link. The message's own number 5 is refused for the first two, while
    // 7 is accepted for the third.
    type_when_waiting("A5\rB5\r97\rX");
    EXPECT_EQ(edit_msg_header(&h, &a, 0, 0xFFFF), 1);
    EXPECT_EQ(h.next_reply, 0);
    EXPECT_EQ(h.reply_to, 0);
    EXPECT_EQ(h.first_reply, 7);
}

TEST_F(HeaderEditors, TypedNamesKeepNoControlBytes)
{
    MSGAREA a = {};
    MSGHDR h = {};
    set_text_field(h.from, "Bob");
    // A hex escape takes in all hex digits that follow it. The l is not one, so the byte here is
    // 0x01.
    type_when_waiting(std::string("2Ev\x01l\r4Cy\rX"));
    EXPECT_EQ(edit_msg_header(&h, &a, 0, 0xFFFF), 1);
    EXPECT_STREQ(h.from, "Evl") << "the control byte never reaches the field";
    EXPECT_STREQ(h.to, "Cy");
}

TEST_F(HeaderEditors, TheSponsorsStarKeyWritesTheHeaderBack)
{
    post(1, "1");
    uint16_t n = post(1, "2");
    // "*" opens the editor, "4" sets the addressee, "X" writes it back; the
    // same message shows again; S stops.
    reader_keys({"N", "*", "S"}, {{"[Q154]", "Y"}});
    type_when_waiting("4Cy\rX");
    read_messages("/AREA=1", nullptr);
    EXPECT_STREQ(header(1, n).to, "Cy");
}

TEST_F(HeaderEditors, ALoopedChainEndsTheThreadWalk)
{
    uint16_t a = post(1, "1");
    uint16_t b = post(1, "2", "Cy", "Bob", a);
    // A sponsor's edit made 1 and 2 answer each other without a start.
    MSGHDR h1 = header(1, a), h2 = header(1, b);
    // Each message now names the other as the one it answers, so a walk up reply_to runs 1, 2, 1
    // and has no end of its own. T must still stop, and message 1 is shown a second time.
    h1.reply_to = b;
    h1.first_reply = 0;
    h2.reply_to = a;
    // The second argument is the header's position counted from 0, so message 1 lies at 0 and
    // message 2 at 1.
    ASSERT_EQ(store_msg_header(1, 0, &h1), MSG_OK);
    ASSERT_EQ(store_msg_header(1, 1, &h2), MSG_OK);
    reader_keys({"T", "S"}, {{"[Q154]", "Y"}});
    read_messages("/AREA=1", nullptr);
    EXPECT_EQ(bodies(text_sent()), (std::vector<std::string>{"1", "1"}));
}

TEST_F(HeaderEditors, ValidatingAndTheReceivedFlag)
{
    // The message is addressed to Cy, so reading it as Ann does not set Received again after the
    // "!" key has cleared it.
    uint16_t n = post(1, "1", "Bob", "Cy", 0, MSGATTR_RECEIVED, MSGSTATUS_UNVALIDATED);
    reader_keys({"$"}, {{"[Q154]", "Y"}});
    read_messages("/AREA=1", nullptr);
    EXPECT_FALSE(header(1, n).status & MSGSTATUS_UNVALIDATED);
    reader_keys({"!"}, {{"[Q154]", "Y"}});
    read_messages("/AREA=1", nullptr);
    EXPECT_FALSE(header(1, n).attr & MSGATTR_RECEIVED);
}

}  // namespace
