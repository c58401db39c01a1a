// Files attached while posting: who is asked, what an abandoned message
// leaves behind (nothing), and a saved message found with its files by the
// reader's attachment listing afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "messages/areas/attachment_listing.h"
#include "session/users/users.h"
#include "store/msgbase/attachments.h"
#include "tests/messages/posting/posting_fixture.h"

namespace {

// Posts whole messages through post_message and then looks in two places, the message base and the
// ATTACH directory. SetUp fills DOCS with one file that the pattern matches and one that it does
// not, and makes area 2 with attach rights the caller meets. Tests about who is asked mostly
// script each prompt, while those that attach files queue all keys in one string, which must
// follow the order of the questions. Files gather in a .tmp directory while the message is
// composed and end in one named by area and message number, such as 00020001.
class PostingAttachments : public PostingCall {
protected:
    void SetUp() override
    {
        PostingCall::SetUp();
        ASSERT_EQ(mkdir((root + "/ATTACH").c_str(), 0755), 0);
        set_text_field(state.config.attach_dir, "C:\\ATTACH");
        ASSERT_EQ(mkdir((root + "/DOCS").c_str(), 0755), 0);
        put("DOCS/one.txt", "first file");
        put("DOCS/two.bin", "not asked for");
        make_area(2, [](MSGAREA& a) { set_text_field(a.attach_sacs, "s10"); });
    }
    // The sysop at the node's own keyboard names the files; the keys of
    // the whole post wait on the line, as the answers of a local call are
    // read from it here.
    void local_post(const std::string& keys)
    {
        state.session.mode = MODE_LOCAL | MODE_CALLER_INPUT;
        type(keys);
    }
    static constexpr const char* FILES_WANTED = "C:\\DOCS\\*.TXT\r";
    void local_post_with_files(const std::string& editor_ending)
    {
        // In order: the subject Files, the addressee All, N to the question before the attach
        // prompt, Y to attach, the file pattern, and one text line closed by an empty one. The
        // ending is the editor command, S to save or Q to abandon. A key too many or too few would
        // shift every answer after it.
        local_post(std::string("Files\rAll\rNY") + FILES_WANTED + "Here they are\r\r" + editor_ending);
    }
    static bool has_prompt(const std::vector<int>& shown, int prompt)
    {
        for (int p : shown)
            if (p == prompt) return true;
        return false;
    }
};

TEST_F(PostingAttachments, AGuestIsNeverAskedToAttach)
{
    state.session.user.flags |= USERF_GUEST;
    // The guest has one prompt more, [P140], answered here with a name, and goes from [Q146]
    // straight to the text with no attach question between.
    answers({{"[P139]", "Hello\r"},
             {"[P140]", "Visitor\r"},
             {"[P142]", "All\r"},
             {"[Q146]", "N"},
             {"[P70]", "Guest text\r\r"},
             {"[P72]", "S"}});
    EXPECT_EQ(post_message("/A2", POST_MODE_NEW), POST_DONE);
    EXPECT_FALSE(has_prompt(shown_prompts(), PROMPT_ATTACH_FILES));
    EXPECT_EQ(messages(2).size(), 1u);
}

TEST_F(PostingAttachments, ACallerWithoutTheAreasAttachRightsIsNotAsked)
{
    // Area 3 asks for s255 where area 2 asks for s10, and the caller does not meet it.
    make_area(3, [](MSGAREA& a) { set_text_field(a.attach_sacs, "s255"); });
    answer_new_message("Hello", "All", "Plain text\r");
    EXPECT_EQ(post_message("/A3", POST_MODE_NEW), POST_DONE);
    EXPECT_FALSE(has_prompt(shown_prompts(), PROMPT_ATTACH_FILES));
    EXPECT_EQ(messages(3).size(), 1u);
}

TEST_F(PostingAttachments, ACallerWithTheRightsIsAskedAndMayDecline)
{
    // [Q305] is the attach question. N leads on to the text, and the message is saved without
    // files.
    answers({{"[P139]", "Hello\r"},
             {"[P142]", "All\r"},
             {"[Q146]", "N"},
             {"[Q305]", "N"},
             {"[P70]", "No files\r\r"},
             {"[P72]", "S"}});
    EXPECT_EQ(post_message("/A2", POST_MODE_NEW), POST_DONE);
    ASSERT_EQ(messages(2).size(), 1u);
    // The message number comes first and the area second, here message 1 of area 2.
    EXPECT_EQ(has_attachments(1, 2), 0);
}

TEST_F(PostingAttachments, AnAbortedMessageLeavesNoAttachedFiles)
{
    // The files have been chosen by the time Q is pressed, so this tests the clearing up and not
    // merely a post without files.
    local_post_with_files("Q");
    EXPECT_EQ(post_message("/A2", POST_MODE_NEW), POST_REFUSED);
    EXPECT_TRUE(messages(2).empty());
    EXPECT_FALSE(exists("ATTACH/00021.tmp"));
    EXPECT_FALSE(exists("ATTACH/00020001"));
}

TEST_F(PostingAttachments, ASavedMessageCarriesItsFilesAndTheReaderListsThem)
{
    local_post_with_files("S");
    EXPECT_EQ(post_message("/A2", POST_MODE_NEW), POST_DONE);
    auto posted = messages(2);
    ASSERT_EQ(posted.size(), 1u);
    const MSGHDR& h = posted[0].header;
    EXPECT_EQ(h.number, 1);
    // Outside Net Mail the files are found by the message's directory.
    EXPECT_EQ(h.attr & MSGATTR_FILE_ATTACHED, 0);
    EXPECT_STREQ(h.subject, "Files");
    EXPECT_FALSE(exists("ATTACH/00021.tmp"));
    EXPECT_EQ(file("ATTACH/00020001/one.txt"), "first file");
    // The pattern *.TXT takes one.txt in spite of the different case and passes over two.bin in
    // the same directory.
    EXPECT_FALSE(exists("ATTACH/00020001/two.bin"));
    EXPECT_EQ(has_attachments(h.number, 2), 1);

    set_caller(TERM_ANSI);
    // Drops the prompts of the post itself, so that the comparison below sees just those of the
    // attachment listing.
    forget_received();
    list_attachments(&h, 2);
    EXPECT_EQ(shown_prompts(), (std::vector<int>{PROMPT_LIST_ATCH_FILES_HDR, PROMPT_LIST_ATCH_FILES_FMT}));
}

TEST_F(PostingAttachments, ANetmailNamesItsFileInTheSubjectAndGoesCrash)
{
    make_area(6, [](MSGAREA& a) {
        a.flags = static_cast<uint16_t>((a.flags & ~MSGAREA_ECHO_TYPE_MASK) | AREA_NETMAIL << MSGAREA_ECHO_TYPE_SHIFT);
        a.flags |= MSGAREA_ATTACH_CRASH;
        set_text_field(a.attach_sacs, "s10");
    });
    // Net mail wants an address after the name and has one more question, hence NNY where area 2
    // takes NY.
    local_post(std::string("Hello far\rFar Person\r2:5/9\rNNY") + FILES_WANTED + "Across the net\r\rS");
    EXPECT_EQ(post_message("/A6", POST_MODE_NEW), POST_DONE);
    auto posted = messages(6);
    ASSERT_EQ(posted.size(), 1u);
    const MSGHDR& h = posted[0].header;
    // The whole set of bits is compared. Crash comes from the area's MSGAREA_ATTACH_CRASH, and the
    // file bit is set here, unlike in area 2, because the subject carries the file's path.
    EXPECT_EQ(h.attr, MSGATTR_LOCAL | MSGATTR_KILL_SENT | MSGATTR_CRASH | MSGATTR_FILE_ATTACHED);
    // The path replaces the typed subject, Hello far. It must name the final directory, since the
    // composing one does not outlast the post.
    EXPECT_STREQ(h.subject, "C:\\ATTACH\\00060001\\one.txt");
    EXPECT_EQ(file("ATTACH/00060001/one.txt"), "first file");
}

TEST_F(PostingAttachments, EveryCopyOfAPrivateMessageHasItsOwnFiles)
{
    for (const char* name : {"Bob", "Cy"}) {
        USERREC u{};
        set_text_field(u.alias, name);
        ASSERT_GE(add_user(&u), 0);
    }
    make_area(5, [](MSGAREA& a) {
        a.copy_sacs[0] = 0;
        set_text_field(a.attach_sacs, "s10");
    });
    // The escaped literal gives the addressee as two backslashes and Enter. With the answers after
    // it this leads to one message for Bob and one for Cy, in the order they were added.
    local_post(std::string("For you both\r\\\\\rYNY") + FILES_WANTED + "Here they are\r\rS");
    EXPECT_EQ(post_message("/A5", POST_MODE_NEW), POST_DONE);
    auto posted = messages(5);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_STREQ(posted[0].header.to, "Bob");
    EXPECT_STREQ(posted[1].header.to, "Cy");
    EXPECT_EQ(file("ATTACH/00050001/one.txt"), "first file");
    EXPECT_EQ(file("ATTACH/00050002/one.txt"), "first file");
    // Deleting the first message's files leaves the copy's.
    delete_msg_attachments(1, 5);
    EXPECT_EQ(has_attachments(2, 5), 1);
}

TEST_F(PostingAttachments, FilesLeftByAPostCutShortNeverJoinTheNextMessage)
{
    // A composing directory and a directory under the next number, both
    // left behind by a node that stopped in the middle of a post.
    ASSERT_EQ(mkdir((root + "/ATTACH/00021.tmp").c_str(), 0755), 0);
    // stale.txt lies where the new post gathers its files and orphan.txt where they go once
    // message 1 is saved, so both places have to be emptied before use.
    put("ATTACH/00021.tmp/stale.txt", "old");
    ASSERT_EQ(mkdir((root + "/ATTACH/00020001").c_str(), 0755), 0);
    put("ATTACH/00020001/orphan.txt", "older");
    local_post_with_files("S");
    EXPECT_EQ(post_message("/A2", POST_MODE_NEW), POST_DONE);
    EXPECT_EQ(file("ATTACH/00020001/one.txt"), "first file");
    EXPECT_FALSE(exists("ATTACH/00020001/stale.txt"));
    EXPECT_FALSE(exists("ATTACH/00020001/orphan.txt"));
}

TEST_F(PostingAttachments, AMessageTheAreaCannotTakeTakesItsFilesWithIt)
{
    MSGAREAHOLD hold;
    ASSERT_EQ(hold_msg_area(&hold, 2), MSG_OK);
    // With the last number at its maximum there is none left for a new message. The post therefore
    // fails late, at the save, when the text is written and the files are already chosen.
    hold.record.last_number = MSG_NUMBER_MAX;
    ASSERT_EQ(write_msg_area_record(&hold), MSG_OK);
    release_msg_area(&hold);
    local_post_with_files("S");
    // The S asked for a save, so the refusal comes from the area, and the composing directory must
    // be removed on this path just as after Q.
    EXPECT_EQ(post_message("/A2", POST_MODE_NEW), POST_REFUSED);
    EXPECT_TRUE(messages(2).empty());
    EXPECT_FALSE(exists("ATTACH/00021.tmp"));
}

}  // namespace
