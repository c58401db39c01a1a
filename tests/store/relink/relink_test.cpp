// Reply relinking from MSGID and REPLY kludges.
#include "store/relink/relink.h"

#include <gtest/gtest.h>

#include <string>

#include "layouts/text_field.h"
#include "tests/store/msgbase/msgbase_board.h"

namespace {

class Relink : public MsgBaseBoard {
protected:
    // Posts to area 1, so make_area(1, ...) must come first; the returned number counts from 1,
    // hence the tests' headers at n - 1.
    uint16_t put(const std::string& body)
    {
        MSGHDR h = {};
        set_text_field(h.subject, "S");
        uint16_t n = 0;
        EXPECT_EQ(post_msg(1, &h, body.data(), body.size(), 0, &n), MSG_OK);
        return n;
    }
};

TEST_F(Relink, RepliesHangOnTheirParentInOrder)
{
    make_area(1, 300, AREA_ECHOMAIL);
    uint16_t a = put("\x01MSGID: 1:2/3 0000abcd\nHello\n");
    put("\x01MSGID: 1:2/3 0000ffff\nOther\n");
    uint16_t b = put("\x01MSGID: 1:5/6 00000001\n\x01REPLY: 1:2/3 0000abcd\nRe\n");
    // The CRLF ending must not count as part of the ID, or this reply would miss message a.
    uint16_t c = put("\x01REPLY: 1:2/3 0000abcd\r\nRe again\n");
    uint16_t lost = put("\x01REPLY: 9:9/9 00000000\nNowhere\n");
    uint16_t self = put("\x01MSGID: 1:1/1 1\n\x01REPLY: 1:1/1 1\nMe\n");
    // The result counts replies linked, b and c, though three headers change: a gains first_reply,
    // b both reply_to and next_reply, c reply_to.
    EXPECT_EQ(relink_replies(1), 2);
    auto hs = headers(1);
    EXPECT_EQ(hs[a - 1].first_reply, b);
    EXPECT_EQ(hs[b - 1].reply_to, a);
    EXPECT_EQ(hs[b - 1].next_reply, c);
    // A later reply points back at the sibling before it, not at the parent, so the chain runs a,
    // b, c.
    EXPECT_EQ(hs[c - 1].reply_to, b);
    EXPECT_EQ(hs[lost - 1].reply_to, 0);
    EXPECT_EQ(hs[self - 1].reply_to, 0);
    // A second run finds everything linked.
    EXPECT_EQ(relink_replies(1), 0);
    auto again = headers(1);
    for (size_t i = 0; i < hs.size(); i++) EXPECT_EQ(std::memcmp(&hs[i], &again[i], sizeof hs[i]), 0);
}

TEST_F(Relink, KludgesEndWithTheirOwnMessage)
{
    make_area(1, 300, AREA_ECHOMAIL);
    uint16_t a = put("\x01MSGID: 1:2/3 1\nHello\n");
    put("\x01MSGID: 1:2/3 2\n");                           // only kludges
    put("\x01REPLY: 1:2/3 1\n");                           // its own message, not the one above
    uint16_t d = put("Text first\n\x01REPLY: 1:2/3 1\n");  // a kludge after text counts not
    EXPECT_EQ(relink_replies(1), 1);
    auto hs = headers(1);
    // If the scan of message 2 ran on into the next text, 2 would stand here instead of 3.
    EXPECT_EQ(hs[a - 1].first_reply, 3);
    EXPECT_EQ(hs[d - 1].reply_to, 0);
}

TEST_F(Relink, MissingAreaIsReported) { EXPECT_LT(relink_replies(7), 0); }

}  // namespace
