/*
 * Follows attached files from composing to storing, copying, packing, moving and deletion. Each
 * message's files lie in a directory of their own, named by area and message number, so whatever
 * changes a number must also rename the directory. A netmail names its files in its subject as
 * well, which has to follow the directory; other mail is tied to its files by the directory name
 * alone. The tests build such directories on the host side, call one operation, and check both the
 * tree and the message header.
 */
#include "store/msgbase/attachments.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "store/msgbase/packing.h"
#include "tests/store/msgbase/msgbase_board.h"

namespace {

class Attachments : public MsgBaseBoard {
protected:
    // lstat looks at a link itself, so one whose target is gone still counts as existing.
    bool exists(const std::string& rel)
    {
        struct stat st;
        return lstat(host(rel).c_str(), &st) == 0;
    }
    void put_file(const std::string& rel, const std::string& bytes = "data")
    {
        ASSERT_TRUE(write_host_file(host(rel), bytes));
    }
    void mkdir_rel(const std::string& rel) { ::mkdir(host(rel).c_str(), 0755); }
};

TEST_F(Attachments, DirectoryNames)
{
    state_.node_number = 3;
    char out[MSG_PATH_SIZE];
    ASSERT_EQ(make_attach_path(out, sizeof out, "", 0, -26), 0);
    // A negative area asks for the composing directory: the area in four hex digits, then the node
    // number, here 26 = 001a and node 3.
    EXPECT_STREQ(out, "M:\\ATTACH\\001a3.tmp");
    ASSERT_EQ(make_attach_path(out, sizeof out, "", 7, 26), 0);
    // A stored message has area and number in four hex digits each; below, area 12 and message 300
    // give 000c012c.
    EXPECT_STREQ(out, "M:\\ATTACH\\001a0007");
    ASSERT_EQ(make_attach_path(out, sizeof out, "report.zip", 300, 12), 0);
    EXPECT_STREQ(out, "M:\\ATTACH\\000c012c\\report.zip");
    ASSERT_EQ(make_attach_path(out, sizeof out, "", 0, 12), 0);
    // Number 0 without a file name gives the pattern for all directories of the area.
    EXPECT_STREQ(out, "M:\\ATTACH\\000c*");
    set_text_field(state_.config.attach_dir, "");
    EXPECT_EQ(make_attach_path(out, sizeof out, "", 7, 26), -1);
}

TEST_F(Attachments, StoringANetmailNamesItsFile)
{
    state_.node_number = 3;
    mkdir_rel("ATTACH/001a3.tmp");
    put_file("ATTACH/001a3.tmp/report.zip");
    MSGHDR h = {};
    h.number = 7;
    h.attr = MSGATTR_FILE_ATTACHED;
    // The composing directory is found from the node number and the area, and the message number
    // in h names the new one. The last argument is 1 for netmail, where the subject is rewritten
    // to the stored path.
    move_compose_attachments(&h, 26, 1);
    EXPECT_TRUE(exists("ATTACH/001a0007/report.zip"));
    EXPECT_FALSE(exists("ATTACH/001a3.tmp"));
    EXPECT_STREQ(h.subject, "M:\\ATTACH\\001a0007\\report.zip");
    EXPECT_EQ(h.attr & MSGATTR_FILE_ATTACHED, MSGATTR_FILE_ATTACHED);

    // The first call took the composing directory away, so it has to be made again.
    mkdir_rel("ATTACH/001a3.tmp");
    put_file("ATTACH/001a3.tmp/a.txt");
    put_file("ATTACH/001a3.tmp/b.txt");
    h.number = 8;
    move_compose_attachments(&h, 26, 1);
    // One subject cannot name two files, so a wildcard stands for the whole directory.
    EXPECT_STREQ(h.subject, "M:\\ATTACH\\001a0008\\*.*");
}

TEST_F(Attachments, ACopyOfANetmailGetsFilesOfItsOwnAndNamesThem)
{
    mkdir_rel("ATTACH/001a0007");
    put_file("ATTACH/001a0007/report.zip", "zip bytes");
    MSGHDR h = {};
    h.number = 9;
    h.attr = MSGATTR_FILE_ATTACHED;
    set_text_field(h.subject, "M:\\ATTACH\\001a0007\\report.zip");
    // h is the header of the copy, already numbered 9; the 7 says whose files are copied.
    copy_msg_attachments(&h, 26, 7, 1);
    EXPECT_TRUE(exists("ATTACH/001a0007/report.zip"));
    EXPECT_EQ(file("ATTACH/001a0009/report.zip"), "zip bytes");
    EXPECT_STREQ(h.subject, "M:\\ATTACH\\001a0009\\report.zip");
    EXPECT_EQ(h.attr & MSGATTR_FILE_ATTACHED, MSGATTR_FILE_ATTACHED);

    // A directory that is there already is never filled or named.
    mkdir_rel("ATTACH/001a000a");
    put_file("ATTACH/001a000a/other.txt");
    h.number = 10;
    copy_msg_attachments(&h, 26, 7, 1);
    EXPECT_FALSE(exists("ATTACH/001a000a/report.zip"));
    // The copy got no files, so it must not claim any.
    EXPECT_EQ(h.attr & MSGATTR_FILE_ATTACHED, 0);
}

TEST_F(Attachments, EchomailKeepsItsFilesWithoutTheAttribute)
{
    state_.node_number = 1;
    mkdir_rel("ATTACH/00051.tmp");
    put_file("ATTACH/00051.tmp/pic.gif");
    MSGHDR h = {};
    h.number = 2;
    h.attr = MSGATTR_FILE_ATTACHED;
    set_text_field(h.subject, "Look");
    move_compose_attachments(&h, 5, 0);
    EXPECT_EQ(h.attr & MSGATTR_FILE_ATTACHED, 0);
    EXPECT_STREQ(h.subject, "Look");
    // The attribute is gone, but the files are still found through the directory 00050002.
    EXPECT_EQ(has_attachments(2, 5), 1);
}

TEST_F(Attachments, AnEmptyDirectoryIsRemoved)
{
    mkdir_rel("ATTACH/00050009");
    // Asking has a side effect: an empty directory counts as no attachments and is removed on the
    // way.
    EXPECT_EQ(has_attachments(9, 5), 0);
    EXPECT_FALSE(exists("ATTACH/00050009"));
    EXPECT_EQ(has_attachments(10, 5), 0);
}

TEST_F(Attachments, PackingRenamesDirectoriesAndSubjects)
{
    make_area(26, 300, AREA_NETMAIL);
    // Messages 1 to 7 are marked deleted, so the pack keeps 8 to 12 and renumbers them 1 to 5.
    for (int i = 1; i <= 11; i++) post(26, std::to_string(i), 0, i <= 7 ? MSGSTATUS_DELETED : 0);
    mkdir_rel("ATTACH/001a0003");
    put_file("ATTACH/001a0003/old.txt");
    MSGHDR h = {};
    h.attr = MSGATTR_FILE_ATTACHED;
    // The subject is written before the post and counts on number 12 (hex 000c), which is why the
    // number is asserted afterwards.
    set_text_field(h.subject, "M:\\ATTACH\\001a000c\\report.zip");
    uint16_t n = 0;
    ASSERT_EQ(post_msg(26, &h, "x", 1, 0, &n), MSG_OK);
    ASSERT_EQ(n, 12);
    mkdir_rel("ATTACH/001a000c");
    put_file("ATTACH/001a000c/report.zip");
    ASSERT_EQ(pack_msg_area(26, 0), MSG_OK);
    EXPECT_TRUE(exists("ATTACH/001a0005/report.zip"));
    EXPECT_FALSE(exists("ATTACH/001a000c"));
    EXPECT_FALSE(exists("ATTACH/001a0003"));  // a purged message's files go
    // Slot 4 holds the fifth message, the former 12; its subject must name the renamed directory.
    MSGHDR five = headers(26).at(4);
    EXPECT_EQ(five.number, 5);
    EXPECT_STREQ(five.subject, "M:\\ATTACH\\001a0005\\report.zip");
}

TEST_F(Attachments, MovingAnAreaRenamesItsDirectories)
{
    mkdir_rel("ATTACH/0003002a");
    put_file("ATTACH/0003002a/f");
    // A ninth character breaks the pattern of eight hex digits, so the name is left alone though
    // it starts with area 3.
    mkdir_rel("ATTACH/00030001x");  // not a message directory
    move_area_attachments(3, 8);
    EXPECT_TRUE(exists("ATTACH/0008002a/f"));
    EXPECT_TRUE(exists("ATTACH/00030001x"));
}

TEST_F(Attachments, NothingOutsideTheDirectoryIsDeleted)
{
    mkdir_rel("ATTACH/00050004");
    put_file("outside.txt");
    mkdir_rel("ATTACH/00050004/sub");
    put_file("ATTACH/00050004/sub/kept");
    put_file("ATTACH/00050004/gone");
    ASSERT_EQ(symlink(host("outside.txt").c_str(), host("ATTACH/00050004/link").c_str()), 0);
    mkdir_rel("ATTACH/0005zz04");
    put_file("ATTACH/0005zz04/kept");
    // Only names of eight hex digits are taken, and only the directory's own files go:
    // subdirectories are not entered, and a link is not followed to its target.
    delete_area_attachments(5);
    EXPECT_TRUE(exists("outside.txt"));
    EXPECT_FALSE(exists("ATTACH/00050004/gone"));
    EXPECT_TRUE(exists("ATTACH/00050004/sub/kept"));
    EXPECT_TRUE(exists("ATTACH/0005zz04/kept"));
}

TEST_F(Attachments, CopiesPlainFilesOnlyAndNeverOverwrites)
{
    mkdir_rel("SRC");
    mkdir_rel("DST");
    // 70000 bytes is more than a 16-bit count can hold, so a length cut to 16 bits would show.
    put_file("SRC/a.txt", std::string(70000, 'a'));
    EXPECT_EQ(copy_attach_file("a.txt", "M:\\SRC", "M:\\DST"), 0);
    EXPECT_EQ(file("DST/a.txt"), std::string(70000, 'a'));
    // The target exists now, so the same call fails; a name with a directory part and a missing
    // source fail too.
    EXPECT_EQ(copy_attach_file("a.txt", "M:\\SRC", "M:\\DST"), -1);
    EXPECT_EQ(copy_attach_file("..\\outside.txt", "M:\\SRC", "M:\\DST"), -1);
    EXPECT_EQ(copy_attach_file("missing", "M:\\SRC", "M:\\DST"), -1);
}

TEST_F(Attachments, AbandonedComposingIsDeleted)
{
    state_.node_number = 2;
    mkdir_rel("ATTACH/00042.tmp");
    put_file("ATTACH/00042.tmp/f");
    // Only the area is passed; the node number comes from the run state, which makes the name
    // 00042.tmp.
    delete_compose_attachments(4);
    EXPECT_FALSE(exists("ATTACH/00042.tmp"));
}

}  // namespace
