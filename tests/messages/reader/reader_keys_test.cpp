/*
 * Drives the message reader by its keys and options: moving forward, backward and along reply
 * chains, deleting, replying, fetching attached files and searching by keyword. Each test posts
 * messages, scripts one entry per key prompt, runs read_messages and compares the bodies shown, in
 * order, with the list it expects. Stored effects, such as the last-read number and the header
 * flags, are read back afterwards. The [P316] prompt tells a scan that ran to its end from one
 * that was left early.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "messages/reader/msg_reader.h"
#include "session/providers/file_base.h"
#include "tests/messages/reader/reader_call.h"

namespace {

using V = std::vector<std::string>;

class ReaderKeys : public ReaderCall {
protected:
    void SetUp() override
    {
        ReaderCall::SetUp();
        area(1, "General");
    }
};

TEST_F(ReaderKeys, ReadsForwardAndStoresTheLastRead)
{
    post(1, "1");
    post(1, "2");
    post(1, "3");
    // The third N leaves the last message, and that is what brings the end prompt.
    reader_keys({"N", "N", "N"});
    read_messages("/AREA=1", nullptr);
    std::string seen = text_sent();
    EXPECT_EQ(bodies(seen), (V{"1", "2", "3"}));
    EXPECT_NE(seen.find("[P316]"), std::string::npos) << seen;
    EXPECT_EQ(lastread_of(1), 3);
}

TEST_F(ReaderKeys, EnterTakesTheNextMessage)
{
    post(1, "1");
    post(1, "2");
    reader_keys({"\r", "\r"});
    read_messages("/AREA=1", nullptr);
    EXPECT_EQ(bodies(text_sent()), (V{"1", "2"}));
}

TEST_F(ReaderKeys, ReadsBackwardFromTheLast)
{
    post(1, "1");
    post(1, "2");
    post(1, "3");
    reader_keys({"N", "N", "N"});
    // START=last is needed to begin at message 3; the option for the direction does not move the
    // start.
    read_messages("/AREA=1/BACKWARDS/START=last", nullptr);
    EXPECT_EQ(bodies(text_sent()), (V{"3", "2", "1"}));
}

TEST_F(ReaderKeys, BackwardWithoutAStartShowsOnlyTheFirst)
{
    post(1, "1");
    post(1, "2");
    reader_keys({"N"});
    // The scan begins at message 1 and nothing lies before it, so a single key ends it.
    read_messages("/AREA=1/BACKWARDS", nullptr);
    EXPECT_EQ(bodies(text_sent()), (V{"1"}));
}

TEST_F(ReaderKeys, FollowsTheReplyChains)
{
    // Messages 2 and 4 both answer 1 and so form one chain, 5 answers 2, and 3 stands outside. The
    // keys below must therefore never show 3.
    uint16_t first = post(1, "1");
    uint16_t reply = post(1, "2", "Cy", "Bob", first);
    post(1, "3");
    post(1, "4", "Di", "Bob", first);
    post(1, "5", "Ed", "Cy", reply);
    // V: first reply (2); Enter follows the chain (the next reply, 4);
    // T: back to the message the chain answers (1); V again, then "-" from
    // 2 back to 1; S stops.
    reader_keys({"V", "\r", "T", "V", "-", "S"});
    read_messages("/AREA=1", nullptr);
    std::string seen = text_sent();
    EXPECT_EQ(bodies(seen), (V{"1", "2", "4", "1", "2", "1"}));
    EXPECT_EQ(seen.find("[P316]"), std::string::npos) << "S stops without the end prompt";
}

TEST_F(ReaderKeys, KeysThatAreNotOfferedAreRefused)
{
    // Two unrelated messages are enough: a refused key that moved after all would change the list
    // of bodies. The whole string is typed at one prompt, so the refused keys must leave that
    // prompt waiting for the N.
    post(1, "1");
    post(1, "2");
    // No replies and not a reply: T, -, + and V do nothing; N goes on.
    reader_keys({"T-+VN", "N"});
    read_messages("/AREA=1", nullptr);
    EXPECT_EQ(bodies(text_sent()), (V{"1", "2"}));
}

TEST_F(ReaderKeys, ReadsNewMessagesOnly)
{
    post(1, "1");
    post(1, "2");
    post(1, "3");
    // With 2 stored as read, only 3 is new. Reading it stores 3, so the second run finds nothing
    // but still gives the end prompt.
    ASSERT_EQ(set_my_lastread(1, 2, 0), 0);
    reader_keys({"N"});
    read_messages("/AREA=1/START=new", nullptr);
    EXPECT_EQ(bodies(text_sent()), (V{"3"}));
    EXPECT_EQ(lastread_of(1), 3);
    read_messages("/AREA=1/START=new", nullptr);
    std::string seen = text_sent();
    EXPECT_EQ(bodies(seen), V{});
    EXPECT_NE(seen.find("[P316]"), std::string::npos);
}

TEST_F(ReaderKeys, NoUpdateKeepsTheLastRead)
{
    post(1, "1");
    post(1, "2");
    reader_keys({"N", "N"});
    // Both messages are read to the end, so only the option can keep the stored number at 0.
    read_messages("/AREA=1/NOUPDATE", nullptr);
    EXPECT_EQ(lastread_of(1), 0);
}

TEST_F(ReaderKeys, ReadsMessagesToTheCallerAndMarksThemReceived)
{
    // The addressees are everyone, the caller's alias, somebody else, and the real name in lower
    // case. Only the second and fourth may be shown and marked, so two keys are enough.
    post(1, "1", "Bob", "All");
    uint16_t to_me = post(1, "2", "Bob", "Ann");
    post(1, "3", "Bob", "Cy");
    uint16_t real = post(1, "4", "Bob", "ann reader");
    reader_keys({"N", "N"});
    read_messages("/AREA=1/TOUSER", nullptr);
    EXPECT_EQ(bodies(text_sent()), (V{"2", "4"}));
    EXPECT_TRUE(header(1, to_me).attr & MSGATTR_RECEIVED);
    EXPECT_TRUE(header(1, real).attr & MSGATTR_RECEIVED);
    EXPECT_FALSE(header(1, 3).attr & MSGATTR_RECEIVED);
}

TEST_F(ReaderKeys, GoesToATypedNumber)
{
    post(1, "1");
    post(1, "2");
    post(1, "3");
    // A number typed at the key prompt jumps straight to that message, so 2 is never shown.
    reader_keys({"3\r", "S"});
    read_messages("/AREA=1", nullptr);
    EXPECT_EQ(bodies(text_sent()), (V{"1", "3"}));
}

TEST_F(ReaderKeys, KSkipsTheAreaWithoutTheEndPrompt)
{
    post(1, "1");
    post(1, "2");
    // Message 2 is still unread when K is pressed, so its missing body shows that the rest of the
    // area was skipped.
    reader_keys({"K"});
    read_messages("/AREA=1", nullptr);
    std::string seen = text_sent();
    EXPECT_EQ(bodies(seen), (V{"1"}));
    EXPECT_EQ(seen.find("[P316]"), std::string::npos);
}

TEST_F(ReaderKeys, TheCallerDeletesOwnMessagesOnly)
{
    // Both replies hang on message 1: its first_reply is 2, and 2 leads on to 3. Deleting 2 must
    // make 3 the first reply.
    uint16_t first = post(1, "1", "Bob", "All");
    uint16_t mine = post(1, "2", "Ann", "Bob", first);
    post(1, "3", "Bob", "Cy", first);
    // D on message 1 is not offered; on 2 (sent by the caller) it deletes.
    reader_keys({"DN", "D", "S"});
    read_messages("/AREA=1", nullptr);
    EXPECT_EQ(bodies(text_sent()), (V{"1", "2", "3"}));
    // The deleted message can still be fetched by its number. Its own links are cleared, so it no
    // longer points into the chain.
    MSGHDR gone = header(1, mine);
    EXPECT_TRUE(gone.status & MSGSTATUS_DELETED);
    EXPECT_EQ(gone.reply_to, 0);
    EXPECT_EQ(gone.next_reply, 0);
    EXPECT_EQ(header(1, first).first_reply, 3) << "the chain closes over the deleted reply";
    EXPECT_FALSE(header(1, first).status & MSGSTATUS_DELETED);
}

TEST_F(ReaderKeys, ReplyGoesToPostingAndShowsTheHeaderAgain)
{
    post(1, "1");
    // After R the reader returns to the same message with only the header, which is why the body
    // is counted once and a second key is needed.
    reader_keys({"R", "N"});
    read_messages("/AREA=1", nullptr);
    std::string seen = text_sent();
    EXPECT_EQ(bodies(seen), (V{"1"}));
    // Posting begins: its subject question is asked.
    EXPECT_NE(seen.find("[P139]"), std::string::npos) << seen;
}

// What the reader's F asked of the downloads; a private message's files
// go once sent, as the downloads would take them.
std::vector<std::pair<std::string, int>> downloads_asked;
std::string download_root;
// Takes the place of the real download: it notes each request and, when told to delete, empties
// the attachment directory. The star stands outside the quotes so that the shell expands it.
int16_t download_stand_in(const char* directory, int16_t delete_after)
{
    downloads_asked.push_back({directory, delete_after});
    if (delete_after) std::system(("rm -rf '" + download_root + "'/ATTACH/*").c_str());
    return 1;
}

TEST_F(ReaderKeys, FSendsTheAttachedFilesAndTheirPrivateAddresseeKeepsNone)
{
    ::mkdir((root + "/ATTACH").c_str(), 0755);
    set_text_field(state.config.attach_dir, "C:\\ATTACH");
    // Only the download function is replaced in a copy, so the other members keep working. The
    // former set is put back after the loop.
    FILEBASE before = file_base();
    FILEBASE with_downloads = before;
    with_downloads.download_directory = download_stand_in;
    install_file_base(with_downloads);
    download_root = root;
    // An open message to All keeps its files after sending. A private one to the caller asks for
    // their deletion, and the file must then be gone.
    struct CASE {
        const char* to;
        uint16_t attr;
        int deleted;
    } cases[] = {{"All", 0, 0}, {"Ann", MSGATTR_PRIVATE, 1}};
    for (const CASE& c : cases) {
        downloads_asked.clear();
        uint16_t n = post(1, "f", "Bob", c.to, 0, static_cast<uint16_t>(c.attr | MSGATTR_FILE_ATTACHED));
        char dir[16];
        // The directory name is the area and the message number, four hex digits each: area 1 and
        // message 1 give ATTACH/00010001. That is 15 characters, so with the closing null the
        // buffer is exactly full.
        std::snprintf(dir, sizeof dir, "ATTACH/%04x%04x", 1, n);
        ::mkdir((root + "/" + dir).c_str(), 0755);
        put(std::string(dir) + "/game.zip", "zip");
        reader_keys({"F", "S"});
        // Starting at the message just posted keeps the second round from stopping at the first
        // round's message.
        read_messages(("/AREA=1/START=" + std::to_string(n)).c_str(), nullptr);
        ASSERT_EQ(downloads_asked.size(), 1u) << c.to << text_sent();
        // The offset 7 skips "ATTACH/", which leaves the eight hex digits after the DOS form of
        // the path.
        EXPECT_EQ(downloads_asked[0].first, std::string("C:\\ATTACH\\") + (dir + 7));
        EXPECT_EQ(downloads_asked[0].second, c.deleted) << c.to;
        EXPECT_EQ(exists(std::string(dir) + "/game.zip"), c.deleted == 0);
    }
    install_file_base(before);
}

TEST_F(ReaderKeys, AnUnknownAreaEndsAtOnce)
{
    // No area 44 was laid, and no keys are scripted, since the reader must return before any key
    // prompt.
    read_messages("/AREA=44", nullptr);
    EXPECT_EQ(bodies(text_sent()), V{});
}

class ReaderSearch : public ReaderKeys {};

TEST_F(ReaderSearch, ShowsOnlyMatchesWithTheTermsHighlighted)
{
    post(1, "1 apple");
    post(1, "2 apple pear");
    post(1, "3 plum");
    // The term stands only in the subject here, so this message shows that the search covers the
    // subject as well as the body.
    post(1, "4", "Bob", "All", 0, 0, 0, "An apple a day");
    // Message 2 fails on "pear" and 3 lacks "apple", so two keys are enough for the two matches.
    reader_keys({"N", "N"}, {{"[P205]", "apple and not pear\r"}});
    read_messages("/AREA=1/KEYWORD", nullptr);
    std::string raw = sent();
    EXPECT_NE(raw.find("[P205]"), std::string::npos);
    // Hits are shown in capitals, so this finds the highlighted word and not the typed one. An
    // ANSI colour sequence ends in "m", so that letter right before the hit means its colour was
    // set there.
    size_t hit = raw.find("APPLE");
    ASSERT_NE(hit, std::string::npos) << raw;
    EXPECT_EQ(raw.find("Body-2"), std::string::npos);
    EXPECT_EQ(raw.find("Body-3"), std::string::npos);
    EXPECT_NE(raw.find("Body-1"), std::string::npos);
    EXPECT_NE(raw.find("Body-4"), std::string::npos);
    // The hit stands in its own colour (colour 12 of the table).
    EXPECT_EQ(raw.compare(hit - 1, 1, "m"), 0) << raw.substr(hit - 10, 20);
}

TEST_F(ReaderSearch, PlainCallersSeeHitsMarked)
{
    // A plain terminal gets no colour, so the hit stands between stars and no escape byte may be
    // sent.
    set_caller(TERM_ASCII);
    post(1, "1 apple");
    reader_keys({"N"}, {{"[P205]", "apple\r"}});
    read_messages("/AREA=1/KEYWORD", nullptr);
    std::string seen = sent();
    EXPECT_NE(seen.find("*APPLE*"), std::string::npos) << seen;
    EXPECT_EQ(seen.find('\033'), std::string::npos);
}

TEST_F(ReaderSearch, ABadExpressionIsRefusedWithItsReason)
{
    post(1, "1 apple");
    // The parenthesis is never closed. The expression is refused before any message is shown, so
    // no reader key is needed.
    answers({{"[P205]", "(apple\r"}});
    read_messages("/AREA=1/KEYWORD", nullptr);
    std::string seen = text_sent();
    EXPECT_NE(seen.find("parentheses"), std::string::npos) << seen;
    EXPECT_EQ(bodies(seen), V{});
}

}  // namespace
