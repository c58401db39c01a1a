// Posting through the header dialogue and the line editor of a caller on a
// scripted line; the messages are read back from "%d.idx" and "%d.dta".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "layouts/command_numbers.h"
#include "session/dispatch/dispatch.h"
#include "session/users/users.h"
#include "store/msgbase/echoinfo.h"
#include "tests/messages/posting/posting_fixture.h"

namespace {

std::string msgid_line(const MSGHDR& h, const char* address)
{
    char buf[64];
    snprintf(buf, sizeof buf, "\x01MSGID: %s %08x\n", address, static_cast<unsigned>(h.date));
    return buf;
}

class Posting : public PostingCall {
protected:
    // Static, so that the captureless lambdas handed to make_area can call it. The type is the
    // plain number and is shifted here, unlike ANON_1, which the tests OR into the flags as it
    // stands.
    static void set_echo_type(MSGAREA& a, uint16_t type)
    {
        // The old type bits are cleared first. Without that a new type would be ORed into the
        // previous one and could make a third.
        a.flags = static_cast<uint16_t>((a.flags & ~MSGAREA_ECHO_TYPE_MASK) | (type << MSGAREA_ECHO_TYPE_SHIFT));
    }
    // echoinfo.dat holds the one entry of that area and number.
    void expect_one_export_entry(int16_t area, uint16_t number)
    {
        std::string list = file("echoinfo.dat");
        // An exact size means exactly one record, so a missing or a second entry fails here before
        // the copy. The ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(list.size(), sizeof(ECHOINFO));
        ECHOINFO e;
        memcpy(&e, list.data(), sizeof e);
        EXPECT_EQ(e.area, area);
        EXPECT_EQ(e.number, number);
    }
    // The alias and the real name differ, so a test can tell which of them found the user and
    // which went into the header.
    void add_bob()
    {
        USERREC bob{};
        set_text_field(bob.alias, "Bob");
        set_text_field(bob.real_name, "Bob Brown");
        ASSERT_GE(add_user(&bob), 0);
    }
    // The answered message of the reply tests: number 1 of area 1.
    MSGHDR post_answered(const char* text)
    {
        // Stores the message straight through post_msg, without dialogue or editor, so the text is
        // exactly what the test passes. The header returned is the local copy with the given
        // number filled in, not one read back from the area.
        MSGHDR h{};
        set_text_field(h.subject, "Lunch");
        set_text_field(h.from, "Bob");
        set_text_field(h.from_real, "Bob Brown");
        set_text_field(h.to, "All");
        set_text_field(h.to_real, "All");
        // A fixed date, 28 May 2026 in UTC, so that the quote header of the reply can be compared
        // as "05-28-26".
        h.date = 1780000000;
        uint16_t number = 0;
        EXPECT_EQ(post_msg(1, &h, text, strlen(text), 0, &number), MSG_OK);
        h.number = number;
        return h;
    }
};

// Follows one plain post from the scripted answers to the stored record, the area's counters, the
// caller's counters and the temporary file. The caller's real name is "Ann Smith", yet from_real
// is expected to be the alias, as this area is made without changes.
TEST_F(Posting, ANewMessageWrittenInTheLineEditorHasEveryHeaderField)
{
    // In the text typed at [P70] the first CR ends the line and the second enters an empty one,
    // which closes the input and brings up [P72]. There S saves.
    answers(
        {{"[P139]", "Hello\r"}, {"[P142]", "All\r"}, {"[Q146]", "N"}, {"[P70]", "Hello there\r\r"}, {"[P72]", "S"}});
    EXPECT_EQ(post_message("/A1", POST_MODE_NEW), POST_DONE);
    auto posted = messages(1);
    ASSERT_EQ(posted.size(), 1u) << text_sent();
    const MSGHDR& h = posted[0].header;
    EXPECT_STREQ(h.subject, "Hello");
    EXPECT_STREQ(h.from, "Ann");
    EXPECT_STREQ(h.from_real, "Ann");
    EXPECT_STREQ(h.to, "All");
    EXPECT_STREQ(h.to_real, "All");
    EXPECT_EQ(h.number, 1);
    EXPECT_EQ(h.attr, MSGATTR_LOCAL);
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.orig_addr.zone, 1);
    EXPECT_EQ(h.orig_addr.net, 2);
    EXPECT_EQ(h.orig_addr.node, 3);
    // ORing the three links makes one check: the result is 0 only if each of them is 0.
    EXPECT_EQ(h.next_reply | h.reply_to | h.first_reply, 0);
    EXPECT_GE(h.date, static_cast<int32_t>(START_TIME));
    // The body begins with the colour code of the message colour 0x0B, which typed_body puts in
    // front. The date is not known beforehand, so the MSGID line is built from the header just
    // read.
    EXPECT_EQ(posted[0].text, msgid_line(h, "1:2/3.0") + typed_body("Hello there\n"));
    EXPECT_EQ(area_record(1).msg_count, 1);
    EXPECT_EQ(area_record(1).last_number, 1);
    EXPECT_EQ(state.session.user.posts, 1u);
    EXPECT_EQ(state.sysstat.posts_today, 1u);
    EXPECT_NE(state.session.mode & MODE_POSTED, 0);
    // The editor's file must be gone once its text is in the area, or a later post could find it.
    EXPECT_FALSE(exists("TEMP/msgtmp"));
    EXPECT_NE(text_sent().find("[P151]"), std::string::npos);
}

TEST_F(Posting, AReplyQuotesTheAnsweredTextAndLinksIntoItsChain)
{
    // Compared with the expected text below, # becomes the sender, @ the recipient and ` the date:
    // "Bob wrote to All on 05-28-26:".
    set_text_field(state.config.reply_header, "# wrote to @ on `:");
    MSGHDR answered = post_answered("\x01MSGID: 1:2/3 0000abcd\nShall we eat?\nSEEN-BY: 1/2\n");
    std::string text = "\x01MSGID: 1:2/3 0000abcd\nShall we eat?\nSEEN-BY: 1/2\n";
    // Subject and recipient are not asked, as they come from the answered header. [Q214] comes up
    // because the answered text is handed over; the next test passes none and has no such step.
    answers({{"[Q144]", "N"}, {"[Q146]", "N"}, {"[Q214]", "Y"}, {"[P70]", "Yes please\r\r"}, {"[P72]", "S"}});
    // The size here counts the closing NUL, while post_answered stores the same text without it.
    EXPECT_EQ(post_reply(1, answered, text.c_str(), text.size() + 1), POST_DONE);
    auto posted = messages(1);
    ASSERT_EQ(posted.size(), 2u);
    const MSGHDR& h = posted[1].header;
    EXPECT_STREQ(h.subject, "Re: Lunch");
    EXPECT_STREQ(h.to, "Bob");
    EXPECT_STREQ(h.to_real, "Bob Brown");
    EXPECT_EQ(h.number, 2);
    EXPECT_EQ(h.reply_to, 1);
    // The link runs both ways: the reply names message 1 in reply_to, and the stored message 1 is
    // updated to name 2 as its first reply.
    EXPECT_EQ(posted[0].header.first_reply, 2);
    // The MSGID of the answered message becomes the REPLY line, and neither it nor SEEN-BY is
    // quoted. The quote is in colour 0x0D with the prefix " B> " made from " @> " and "Bob". The
    // code "\x10\x0b" stands apart from "Bob" because B is a hex digit and would be read into the
    // escape.
    std::string expected = msgid_line(h, "1:2/3.0") + "\x01REPLY: 1:2/3 0000abcd\n" + "\x10\x0b" +
                           "Bob wrote to All on 05-28-26:\n" + "\x10\x0d B> Shall we eat?\n" + "\x10\x0bYes please\n";
    EXPECT_EQ(posted[1].text, expected);
}

TEST_F(Posting, AReplySubjectAlreadyBeginningWithReKeepsItAndALongOneIsCut)
{
    MSGHDR answered = post_answered("Hi\n");
    // Only the copy in memory gets the new subject; the stored message 1 keeps "Lunch". The reply
    // must therefore take its subject from the header it is given. The odd case "rE:" shows that
    // the match ignores case and leaves the letters alone.
    set_text_field(answered.subject, "rE: lunch");
    answers({{"[Q144]", "N"}, {"[Q146]", "N"}, {"[P70]", "Ok\r\r"}, {"[P72]", "S"}});
    EXPECT_EQ(post_reply(1, answered, nullptr, 0), POST_DONE);
    EXPECT_STREQ(messages(1).back().header.subject, "rE: lunch");
    std::string seventy(70, 'x');
    set_text_field(answered.subject, seventy.c_str());
    answers({{"[Q144]", "N"}, {"[Q146]", "N"}, {"[P70]", "Ok\r\r"}, {"[P72]", "S"}});
    EXPECT_EQ(post_reply(1, answered, nullptr, 0), POST_DONE);
    // "Re: " takes four characters and 66 of the seventy x follow, 70 in all; the last four x are
    // dropped.
    EXPECT_EQ(std::string(messages(1).back().header.subject), "Re: " + std::string(66, 'x'));
}

TEST_F(Posting, APrivateMessageToAUserOfTheBoard)
{
    add_bob();
    // "bob brown" is the real name in lower case. The lookup still finds the user, and the header
    // takes the alias "Bob". The question [Q144] is in the script because a private answer is
    // given.
    answer_new_message("Secret", "bob brown", "Just you\r", "Y");
    EXPECT_EQ(post_message("/A1", POST_MODE_NEW), POST_DONE);
    auto posted = messages(1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_STREQ(posted[0].header.to, "Bob");
    EXPECT_EQ(posted[0].header.attr, MSGATTR_LOCAL | MSGATTR_PRIVATE);
    EXPECT_EQ(state.session.prv_posts, 1);
    EXPECT_EQ(state.session.pub_posts, 0);
    // A private message does not count among the caller's posts.
    EXPECT_EQ(state.session.user.posts, 0u);
}

TEST_F(Posting, AQuestionMarkAtTheRecipientListsTheUsersAndAsksAgain)
{
    // The empty answer at [P229] leads back to [P142]. The unknown name given there then ends the
    // dialogue, which would otherwise wait for further answers.
    answers({{"[P139]", "Hi\r"}, {"[P142]", "?\r"}, {"[P229]", "\r"}, {"[P142]", "Nobody Here\r"}});
    EXPECT_EQ(post_message("/A1", POST_MODE_NEW), POST_EMPTY_FIELD);
    std::string seen = text_sent();
    size_t list = seen.find("[P229]");  // the user list's search question
    ASSERT_NE(list, std::string::npos) << seen;
    // The search starts at the list's own prompt, so the first [P142], shown before the list,
    // cannot satisfy it.
    EXPECT_NE(seen.find("[P142]", list), std::string::npos) << "asked again after the list:\n" << seen;
}

// In a local area the name must belong to a user. The post ends with [P27] before the private or
// change question, so the script needs no further step. The echomail test below shows the other
// case.
TEST_F(Posting, AnUnknownRecipientInALocalAreaEndsThePost)
{
    answers({{"[P139]", "Hi\r"}, {"[P142]", "Nobody Here\r"}});
    EXPECT_EQ(post_message("/A1", POST_MODE_NEW), POST_EMPTY_FIELD);
    EXPECT_NE(text_sent().find("[P27]"), std::string::npos);
    EXPECT_TRUE(messages(1).empty());
}

TEST_F(Posting, AnAnonymousNameWhereTheAreaAllowsIt)
{
    make_area(2, [](MSGAREA& a) {
        // Only the anonymous bits are replaced, so the other flags from init_msg_area stay.
        a.flags = static_cast<uint16_t>((a.flags & ~MSGAREA_ANON_TYPE_MASK) | ANON_1);
        a.anon_sacs[0] = 0;
    });
    // The second step waits for the name "Ann" itself, not for a numbered prompt. The blank
    // switches the name to "Anonymous" and CR accepts it.
    answers({{"[P139]", "Who\r"},
             {"Ann", " \r"},
             {"[P142]", "All\r"},
             {"[Q146]", "N"},
             {"[P70]", "Guess\r\r"},
             {"[P72]", "S"}});
    EXPECT_EQ(post_message("/A2", POST_MODE_NEW), POST_DONE);
    auto posted = messages(2);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_STREQ(posted[0].header.from, "Anonymous");
    // The anonymous name replaces only the name shown; from_real still tells who wrote the
    // message.
    EXPECT_STREQ(posted[0].header.from_real, "Ann");
}

TEST_F(Posting, NoAnonymousNameWhereTheCallerFailsTheAnonymousSacs)
{
    // The area type is the same as in the test before and only the sacs differ: the caller has
    // level 20 and 255 is asked for. The script has no step for the name, as the choice must not
    // be offered.
    make_area(2, [](MSGAREA& a) {
        a.flags = static_cast<uint16_t>((a.flags & ~MSGAREA_ANON_TYPE_MASK) | ANON_1);
        set_text_field(a.anon_sacs, "s255");
    });
    answer_new_message("Who", "All", "Me\r");
    EXPECT_EQ(post_message("/A2", POST_MODE_NEW), POST_DONE);
    auto posted = messages(2);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_STREQ(posted[0].header.from, "Ann");
    EXPECT_EQ(text_sent().find("Anonymous"), std::string::npos);
}

TEST_F(Posting, ACallerOverThePublicLimitIsRefusedBeforeTheEditor)
{
    // One post made against a limit of one: reaching the limit is already enough to be refused.
    // The fixture's limit of -1 lets the other tests post.
    state.session.pub_post_limit = 1;
    state.session.pub_posts = 1;
    answers({{"[P139]", "More\r"}, {"[P142]", "All\r"}, {"[Q146]", "N"}});
    EXPECT_EQ(post_message("/A1", POST_MODE_NEW), POST_REFUSED);
    std::string seen = text_sent();
    EXPECT_NE(seen.find("[P319]"), std::string::npos);
    // The script stops at [Q146], so the refusal comes after the header questions. A missing [P71]
    // shows that the line editor was not entered and the caller typed no text in vain.
    EXPECT_EQ(seen.find("[P71]"), std::string::npos);
    EXPECT_TRUE(messages(1).empty());
}

TEST_F(Posting, ThePostCreditMovesTheCallersMoneyBothWays)
{
    make_area(2, [](MSGAREA& a) { a.post_credit = 5; });
    // The field is unsigned, so -3 is stored as 65533 and has to be read back as signed. From 10
    // the money goes to 15 and then to 12; an unsigned sum would give 65548.
    make_area(3, [](MSGAREA& a) { a.post_credit = static_cast<uint16_t>(-3); });
    state.session.user.money = 10;
    answer_new_message("Pay", "All", "Coins\r");
    EXPECT_EQ(post_message("/A2", POST_MODE_NEW), POST_DONE);
    EXPECT_EQ(state.session.user.money, 15u);
    answer_new_message("Pay", "All", "Coins\r");
    EXPECT_EQ(post_message("/A3", POST_MODE_NEW), POST_DONE);
    EXPECT_EQ(state.session.user.money, 12u);
}

TEST_F(Posting, AnAbortedEditorPostsNothing)
{
    // Q at [P72] gives up the text after it was typed. The result is POST_REFUSED, no message is
    // stored, and the temporary file goes too.
    answers({{"[P139]", "Gone\r"}, {"[P142]", "All\r"}, {"[Q146]", "N"}, {"[P70]", "Never mind\r\r"}, {"[P72]", "Q"}});
    EXPECT_EQ(post_message("/A1", POST_MODE_NEW), POST_REFUSED);
    EXPECT_TRUE(messages(1).empty());
    EXPECT_FALSE(exists("TEMP/msgtmp"));
}

TEST_F(Posting, OptionsGiveSubjectAndRecipientWithoutTheChangeQuestion)
{
    // No steps for subject, recipient or the change question: the options must have answered them
    // before the editor starts.
    answers({{"[P70]", "Body\r\r"}, {"[P72]", "S"}});
    EXPECT_EQ(post_message("/A1/S\"Test\"/T\"All\"/C/N", POST_MODE_NEW), POST_DONE);
    auto posted = messages(1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_STREQ(posted[0].header.subject, "Test");
    EXPECT_EQ(text_sent().find("[Q146]"), std::string::npos);
    // Here the quote after /S is never closed and there is no /T. The call must end with
    // POST_EMPTY_FIELD instead of posting.
    EXPECT_EQ(post_message("/A1/S\"Test/C", POST_MODE_NEW), POST_EMPTY_FIELD);
}

TEST_F(Posting, ASystemMessageTakesMsgtmpAndTheBoardAsSender)
{
    add_bob();
    // In this mode the text is taken from msgtmp as it stands, so it must be there before the
    // call. No editor runs, which is why the expected body has no colour code in front.
    put("TEMP/msgtmp", "Someone tried your password.\n");
    EXPECT_EQ(post_message("/A1/S\"Illegal Password Entered\"/T\"Bob\"/C", POST_MODE_SYSTEM), POST_DONE);
    auto posted = messages(1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_STREQ(posted[0].header.from, "Test Board");
    EXPECT_STREQ(posted[0].header.to, "Bob");
    EXPECT_EQ(posted[0].text, msgid_line(posted[0].header, "1:2/3.0") + "Someone tried your password.\n");
    // Nothing of it counts for the caller of the session.
    EXPECT_EQ(state.session.user.posts, 0u);
    EXPECT_EQ(state.session.mode & MODE_POSTED, 0);
    // The board's count for the day still goes up, although the caller's own count and mode stay
    // as they were.
    EXPECT_EQ(state.sysstat.posts_today, 1u);
}

TEST_F(Posting, ATextOfThreeBytesOrFewerIsNoMessage)
{
    // Two letters and the LF are three bytes, the largest size that still counts as no text. The
    // file is removed here, unlike after the failed write tested further down.
    put("TEMP/msgtmp", "ab\n");
    EXPECT_EQ(post_message("/A1/S\"x\"/T\"All\"/C", POST_MODE_SYSTEM), POST_REFUSED);
    EXPECT_TRUE(messages(1).empty());
    EXPECT_FALSE(exists("TEMP/msgtmp"));
}

TEST_F(Posting, EchomailGetsTearAndOriginLinesAndGoesOnTheExportList)
{
    make_area(4, [](MSGAREA& a) {
        set_echo_type(a, AREA_ECHOMAIL);
        set_text_field(a.origin_line, "The test system");
        // The area has its own address, 2:5/7.0, apart from the board's 1:2/3, so the test shows
        // which one goes into the MSGID and origin lines.
        a.origin_addr = FTNADDR{2, 5, 7, 0};
    });
    answer_new_message("Echo", "Someone Far", "Far away\r", "N");
    EXPECT_EQ(post_message("/A4", POST_MODE_NEW), POST_DONE);
    auto posted = messages(4);
    ASSERT_EQ(posted.size(), 1u);
    // A name no user has is kept as typed outside local areas.
    EXPECT_STREQ(posted[0].header.to, "Someone Far");
    // The tear and origin lines come after the typed body, each on a line of its own. The text is
    // compared whole, so nothing else may be added.
    EXPECT_EQ(posted[0].text, msgid_line(posted[0].header, "2:5/7.0") + typed_body("Far away\n") +
                                  "--- Velnor BBS\n * Origin: The test system (2:5/7.0)\n");
    expect_one_export_entry(4, 1);
}

TEST_F(Posting, NetmailTakesTheAddressAndIsKilledWhenSent)
{
    make_area(6, [](MSGAREA& a) { set_echo_type(a, AREA_NETMAIL); });
    // The address is asked at [P281], directly after the name, and "2:5/9" is split into zone 2,
    // net 5 and node 9. The name itself need not belong to a user.
    answers({{"[P139]", "Hello far\r"},
             {"[P142]", "Far Person\r"},
             {"[P281]", "2:5/9\r"},
             {"[Q144]", "N"},
             {"[Q146]", "N"},
             {"[Q92]", "N"},
             {"[P70]", "Across the net\r\r"},
             {"[P72]", "S"}});
    EXPECT_EQ(post_message("/A6", POST_MODE_NEW), POST_DONE) << text_sent();
    auto posted = messages(6);
    ASSERT_EQ(posted.size(), 1u);
    const MSGHDR& h = posted[0].header;
    EXPECT_STREQ(h.to, "Far Person");
    EXPECT_EQ(h.dest_addr.zone, 2);
    EXPECT_EQ(h.dest_addr.net, 5);
    EXPECT_EQ(h.dest_addr.node, 9);
    // The attributes are compared whole, so an extra private bit would fail as well as a missing
    // kill bit.
    EXPECT_EQ(h.attr, MSGATTR_LOCAL | MSGATTR_KILL_SENT);
    EXPECT_EQ(state.session.net_posts, 1);
    expect_one_export_entry(6, 1);
}

TEST_F(Posting, TheExportListIsMadeAfreshFromTheMessageBase)
{
    make_area(4, [](MSGAREA& a) { set_echo_type(a, AREA_ECHOMAIL); });
    put("TEMP/msgtmp", "An echomail message.\n");
    ASSERT_EQ(post_message("/A4/S\"Echo\"/T\"All\"/C", POST_MODE_SYSTEM), POST_DONE);
    // Empties the list that the post has just filled. The entry found at the end can then only
    // come from the rebuild reading the message base.
    put("echoinfo.dat", "");
    std::string data;
    MENUCMD cmd{};
    cmd.command = CMD_REBUILD_ECHOINFO;
    // The command takes a writable pointer, so it gets the buffer of a string, which must live
    // until the command returns.
    cmd.data = data.data();
    EXPECT_EQ(rebuild_echoinfo_command(&cmd), FEATURE_DONE);
    expect_one_export_entry(4, 1);
}

TEST_F(Posting, CopiesBySacsGoToEveryUserWhoPassesWithTheirOwnNumbers)
{
    add_bob();
    USERREC cy{};
    set_text_field(cy.alias, "Cy");
    set_text_field(cy.real_name, "Cy Young");
    ASSERT_GE(add_user(&cy), 0);
    make_area(5, [](MSGAREA& a) { a.copy_sacs[0] = 0; });
    // The C++ literal stands for two typed backslashes, which ask for copies by sacs in place of a
    // name.
    answer_new_message("To all of you", "\\\\", "Hello both\r", "Y");
    EXPECT_EQ(post_message("/A5", POST_MODE_NEW), POST_DONE);
    auto posted = messages(5);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_STREQ(posted[0].header.to, "Bob");
    EXPECT_STREQ(posted[1].header.to, "Cy");
    EXPECT_EQ(posted[1].header.number, 2);
    // Each copy is a message with its own number, and the second is dated one second later. The
    // texts are compared whole below, so nothing in them may follow a copy's own number or date.
    EXPECT_EQ(posted[1].header.date, posted[0].header.date + 1);
    EXPECT_EQ(posted[1].text, posted[0].text);
}

TEST_F(Posting, AFailedPostKeepsWhatTheCallerTyped)
{
    put("TEMP/msgtmp", "A long letter I do not want to lose.\n");
    // A text file that cannot be written: a directory in its place.
    ASSERT_EQ(unlink((root + "/1.dta").c_str()), 0);
    // Opening a directory for writing fails even for root, whom file permissions would not stop.
    // The area has already made the file, so it is unlinked first.
    ASSERT_EQ(mkdir((root + "/1.dta").c_str(), 0700), 0);
    EXPECT_EQ(post_message("/A1/S\"x\"/T\"All\"/C", POST_MODE_SYSTEM), POST_REFUSED);
    // The counterpart of the successful posts: when storing fails, msgtmp is the only copy of the
    // text and has to stay.
    EXPECT_EQ(file("TEMP/msgtmp"), "A long letter I do not want to lose.\n");
}

}  // namespace

namespace {

class PostingBadInput : public PostingCall {
protected:
    // Bytes of a posted text that are neither LF nor part of a colour code
    // and lie below 32 (or are DEL).
    static size_t control_bytes(const std::string& text)
    {
        size_t n = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            // A colour code is two bytes, 0x10 and the colour, and the colour itself may be below
            // 32, so both are skipped. In "\x10\x0b" followed by "A\x07" only the last byte
            // counts. A 0x10 at the very end just ends the loop.
            if (c == 0x10) {
                ++i;
                continue;
            }
            if ((c < 32 && c != '\n') || c == 127) ++n;
        }
        return n;
    }
    static bool has_line_starting(const std::string& text, const std::string& start)
    {
        // Compares only at the start of a line, then moves behind the next LF. " AREA:" with a
        // blank in front is therefore no match for "AREA:".
        for (size_t at = 0; at < text.size();) {
            if (text.compare(at, start.size(), start) == 0) return true;
            size_t nl = text.find('\n', at);
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
        return false;
    }
};

TEST_F(PostingBadInput, AHundredKilobyteUploadWithControlLinesIsPostedWholeAndHarmless)
{
    std::string upload = "\x01MSGID: 9:9/9 deadbeef\r\nAREA:FAKE_ECHO\r\nSEEN-BY: 1/1 2/2\r\nPATH: 1/1\r\n";
    // The literal is split after \x1c because the digit 1 that follows would be read as part of
    // the escape.
    upload += "bell\x07 escape\x1b[2J codes\x1c"
              "1 del\x7f end\r\n";
    upload += std::string(10000, 'z') + "\r\n";
    // Fills up to at least 102400 bytes with about 1700 lines of 54 bytes. Each loses its CR,
    // leaving roughly 100700, which is why the check below asks for more than 100000.
    while (upload.size() < 100 * 1024)
        upload += "An ordinary line of the uploaded text, number " + std::to_string(upload.size()) + ".\r\n";
    put("BIG.TXT", upload);
    // The empty line at [P70] leaves the input at once, so that U at [P72] can bring in the file
    // and the stored text holds nothing typed.
    answers({{"[P139]", "Upload\r"},
             {"[P142]", "All\r"},
             {"[Q146]", "N"},
             {"[P70]", "\r"},
             {"[P72]", "U"},
             {"Import file from host computer?", "Y"},
             {"[P147]", "C:\\BIG.TXT\r"},
             {"[P72]", "S"}});
    EXPECT_EQ(post_message("/A1", POST_MODE_NEW), POST_DONE);
    auto posted = messages(1);
    ASSERT_EQ(posted.size(), 1u);
    const std::string& text = posted[0].text;
    EXPECT_GT(text.size(), 100000u);               // the CRs of the upload are gone, nothing else
    EXPECT_EQ(control_bytes(text.substr(1)), 0u);  // the byte before MSGID: is the posting's own
    EXPECT_EQ(text.find("\n\x01"), std::string::npos);
    EXPECT_FALSE(has_line_starting(text, "AREA:"));
    EXPECT_FALSE(has_line_starting(text, "SEEN-BY"));
    EXPECT_FALSE(has_line_starting(text, "PATH:"));
    // The line is kept but moved one column by a blank, so it can be read but no longer starts
    // like a control line.
    EXPECT_TRUE(has_line_starting(text, " AREA:FAKE_ECHO"));
    EXPECT_NE(text.find(std::string(10000, 'z') + "\n"), std::string::npos);
    EXPECT_NE(text.find("An ordinary line of the uploaded text"), std::string::npos);
    EXPECT_FALSE(exists("TEMP/1.tmp"));
}

TEST_F(PostingBadInput, ALineOfTenThousandTypedCharactersIsKeptWhole)
{
    answer_new_message("Long", "All", std::string(10000, 'y') + "\r");
    EXPECT_EQ(post_message("/A1", POST_MODE_NEW), POST_DONE);
    auto posted = messages(1);
    ASSERT_EQ(posted.size(), 1u);
    const std::string& text = posted[0].text;
    // Counts the letters instead of searching for one run, so line breaks put in by the editor are
    // allowed but a lost letter is not. The MSGID line has no y that could add to the count.
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), 'y')), 10000u);
    EXPECT_EQ(control_bytes(text.substr(1)), 0u);
}

}  // namespace
