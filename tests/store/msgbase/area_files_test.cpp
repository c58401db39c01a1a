/*
 * Exercises the files of single message areas: paths, area records and templates, header lookup,
 * reply chains, and how texts are stored and read back. The board fixture supplies a message base
 * on drive M:, and the tests then work through a held or viewed area or read the raw bytes of the
 * files. An index file is a 960-byte area record followed by headers of 296 bytes, so slot k
 * starts at 960 + k x 296, and many expected values come from that sum. A hold has to be released
 * before the files are inspected or the area is opened again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/msgbase/msgbase.h"
#include "tests/store/msgbase/msgbase_board.h"

namespace {

class AreaFiles : public MsgBaseBoard {
protected:
    // An area whose headers carry the given numbers (texts "t<n>").
    void make_numbered(int16_t area, const std::vector<uint16_t>& numbers)
    {
        make_area(area);
        MSGAREAHOLD hold;
        ASSERT_EQ(hold_msg_area(&hold, area), MSG_OK);
        for (uint16_t n : numbers) {
            // append_msg gives a message the number after last_number, so setting the held record
            // back or forward to n - 1 forces number n. For the list 7, 10 the record is moved
            // from 7 to 9 before the second append. The numbers must rise and start at 1 or more,
            // as n = 0 would wrap to 65535.
            hold.record.last_number = static_cast<uint16_t>(n - 1);
            MSGHDR h = {};
            std::string body = "t" + std::to_string(n);
            ASSERT_EQ(append_msg(&hold, &h, body.data(), body.size(), nullptr), MSG_OK);
        }
        release_msg_area(&hold);
    }
    // Gives the byte offset of the header in the index file, or 0 when the number is absent. Zero
    // cannot be a real position because the first header lies at 960. A view is enough here, since
    // nothing is written.
    long find(int16_t area, uint16_t number, MSGHDR* h)
    {
        MSGAREAHOLD hold;
        EXPECT_EQ(view_msg_area(&hold, area), MSG_OK);
        long at = find_msg_header(&hold, number, h);
        release_msg_area(&hold);
        return at;
    }
    MSGHDR header(int16_t area, uint16_t number)
    {
        MSGHDR h = {};
        // EXPECT lets the test run on, so a missing number is reported with its value and the
        // caller then compares whatever h holds.
        EXPECT_NE(find(area, number, &h), 0) << number;
        return h;
    }
};

TEST_F(AreaFiles, PathsOfEachKind)
{
    char out[MSG_PATH_SIZE];
    make_msg_area_path(out, 12, MSGPATH_IDX);
    EXPECT_STREQ(out, "M:\\MSGBASE\\12.idx");
    make_msg_area_path(out, 12, MSGPATH_DTA);
    EXPECT_STREQ(out, "M:\\MSGBASE\\12.dta");
    make_msg_area_path(out, 0, MSGPATH_ALL_IDX);
    EXPECT_STREQ(out, "M:\\MSGBASE\\*.idx");
    make_msg_area_path(out, 0, MSGPATH_ALL_DTA);
    EXPECT_STREQ(out, "M:\\MSGBASE\\*.dta");
    make_msg_area_path(out, 5, MSGPATH_LR);
    EXPECT_STREQ(out, "M:\\MSGBASE\\5.lr");
    // An unknown kind leaves an empty string, not the path of the previous call.
    make_msg_area_path(out, 5, 99);
    EXPECT_STREQ(out, "");
}

TEST_F(AreaFiles, NamesOfNewAreasAndTemplates)
{
    MSGAREA a = {};
    init_msg_area(&a, 7, 0);
    EXPECT_STREQ(a.name, "Message Base #7");
    // A negative number stands for a template and changes the default name; the digits shown are
    // its absolute value.
    init_msg_area(&a, -3, 0);
    EXPECT_STREQ(a.name, "Message Default #3");
    EXPECT_EQ(a.reply_area, -1);
    EXPECT_EQ(a.max_msgs, 300);
    EXPECT_STREQ(a.to_sponsor, "Sysop Sam");

    // Template 2 of defaults.msg: the record's old name stays.
    MSGAREA t = {};
    init_msg_area(&t, -2, 0);
    t.max_msgs = 55;
    // Templates count from 1, so template 2 starts at byte 960 and the first slot is only filler.
    // Template 40, asked for below, would start at 39 x 960 = 37440, far past the end of this
    // file.
    std::string bytes(960, '\0');
    bytes += std::string(reinterpret_cast<const char*>(&t), sizeof t);
    ASSERT_TRUE(write_host_file(host("MSGBASE/defaults.msg"), bytes));
    set_text_field(a.name, "Old Name");
    init_msg_area(&a, 9, 2);
    EXPECT_EQ(a.max_msgs, 55);
    EXPECT_STREQ(a.name, "Old Name");
    // An unreadable template leaves the defaults.
    init_msg_area(&a, 9, 40);
    EXPECT_EQ(a.max_msgs, 300);
}

TEST_F(AreaFiles, ReadAreaOutsideTheRangeTouchesNothing)
{
    MSGAREA a = {};
    EXPECT_EQ(read_msg_area(&a, -1), -1);
    // Area numbers end at 999; 1000 and -1 are refused just as an area without a file is.
    EXPECT_EQ(read_msg_area(&a, 1000), -1);
    EXPECT_EQ(read_msg_area(&a, 4), -1);  // no file
    make_area(4);
    EXPECT_EQ(read_msg_area(&a, 4), 0);
    char name[31] = "untouched";
    // The name buffer is left alone when the area cannot be read, so a caller has to give it a
    // value beforehand.
    get_msg_area_name(name, 5);
    EXPECT_STREQ(name, "untouched");
    get_msg_area_name(name, 4);
    EXPECT_STREQ(name, "Message Base #4");
}

TEST_F(AreaFiles, FindsHeadersInPackedAndGappedAreas)
{
    std::vector<uint16_t> packed;
    for (uint16_t n = 1; n <= 40; n++) packed.push_back(n);
    make_numbered(1, packed);
    MSGHDR h;
    // Without gaps the slot is the number less one: 17 is in slot 16, at 960 + 16 x 296 = 5696.
    EXPECT_EQ(find(1, 17, &h), 960 + 16 * 296);
    EXPECT_EQ(h.number, 17);

    make_numbered(2, {5, 6, 7, 10, 12, 40});
    // With gaps the slot no longer follows from the number: 6 is in slot 1 and 40 in slot 5. The
    // misses cover a gap (11), both sides of the range (0 and 41) and the largest 16-bit number.
    EXPECT_EQ(find(2, 6, &h), 960 + 1 * 296);
    EXPECT_EQ(find(2, 40, &h), 960 + 5 * 296);
    EXPECT_EQ(find(2, 11, &h), 0);
    EXPECT_EQ(find(2, 0, &h), 0);
    EXPECT_EQ(find(2, 41, &h), 0);
    EXPECT_EQ(find(2, 65535, &h), 0);
}

TEST_F(AreaFiles, RepliesLinkAndUnlink)
{
    make_area(1);
    for (int i = 1; i <= 9; i++) post(1, std::to_string(i));
    uint16_t ten = post(1, "10");
    ASSERT_EQ(ten, 10);
    for (int i = 11; i <= 14; i++) post(1, std::to_string(i));
    // The last argument is the number of the message replied to.
    EXPECT_EQ(post(1, "15", 0, 0, 0, 10), 15);
    post(1, "16");
    post(1, "17");
    EXPECT_EQ(post(1, "18", 0, 0, 0, 10), 18);
    // The original holds only its first reply; later ones hang on the next_reply of the reply
    // before them. The reply_to of 18 therefore names 15, its neighbour in the chain, and not 10,
    // the message it answers.
    EXPECT_EQ(header(1, 10).first_reply, 15);
    EXPECT_EQ(header(1, 15).reply_to, 10);
    EXPECT_EQ(header(1, 15).next_reply, 18);
    EXPECT_EQ(header(1, 18).reply_to, 15);

    MSGAREAHOLD hold;
    ASSERT_EQ(hold_msg_area(&hold, 1), MSG_OK);
    MSGHDR fifteen;
    ASSERT_NE(find_msg_header(&hold, 15, &fifteen), 0);
    // Taking out the first link must mend both sides: 10 gets 18 as its first reply, and the
    // reply_to of 18 moves from 15 back to 10.
    unlink_reply(&hold, &fifteen);
    release_msg_area(&hold);
    EXPECT_EQ(header(1, 10).first_reply, 18);
    EXPECT_EQ(header(1, 18).reply_to, 10);
}

TEST_F(AreaFiles, ReplyToAMissingMessageWritesNothing)
{
    make_area(1);
    post(1, "1");
    std::string before = file("MSGBASE/1.idx");
    uint16_t n = post(1, "2", 0, 0, 0, 77);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(header(1, 2).reply_to, 0);
    // The comparison stops at byte 898, where msg_count begins, because the post itself changes
    // the counters from there on.
    EXPECT_EQ(file("MSGBASE/1.idx").substr(0, 898), before.substr(0, 898));
}

TEST_F(AreaFiles, AChainThatLoopsEnds)
{
    make_area(1);
    post(1, "1");
    post(1, "2", 0, 0, 0, 1);
    post(1, "3", 0, 0, 0, 1);
    // 3 points back at 2: the chain of 1 now loops.
    MSGAREAHOLD hold;
    ASSERT_EQ(hold_msg_area(&hold, 1), MSG_OK);
    MSGHDR three;
    long at = find_msg_header(&hold, 3, &three);
    // The replies to 1 ran 2, 3, end; now they run 2, 3, 2, 3 and so on, and a search for the last
    // link would never finish without a limit.
    three.next_reply = 2;
    // write_msg_header wants a slot, not an offset: message 3 lies at 1552, and (1552 - 960) / 296
    // = 2.
    ASSERT_EQ(write_msg_header(&hold, static_cast<uint32_t>((at - 960) / 296), &three), MSG_OK);
    MSGHDR fresh = {};
    fresh.number = 4;
    link_reply(&hold, 1, &fresh);  // returns: the walk is bounded
    release_msg_area(&hold);
    // Getting here is the whole test; no claim is made about what the chain holds afterwards.
    SUCCEED();
}

TEST(CountKept, CountsBitsUpToTheNumber)
{
    std::vector<uint8_t> bitmap(KEPT_BITMAP_SIZE, 0);
    // Message n is bit n % 8 of byte n / 8, so 1, 3 and 5 make byte 0 equal to 0x2A.
    for (int n : {1, 3, 5}) bitmap[n / 8] |= uint8_t(1u << (n % 8));
    EXPECT_EQ(count_kept_messages(5, bitmap.data(), 1), 3);
    bitmap[0] &= uint8_t(~(1u << 5));
    // With 1 as the last argument the count is 0 unless the bit of the given number itself is set.
    // With 0 the bits up to that number are counted in any case, here 1 and 3.
    EXPECT_EQ(count_kept_messages(5, bitmap.data(), 1), 0);
    EXPECT_EQ(count_kept_messages(5, bitmap.data(), 0), 2);
    EXPECT_EQ(count_kept_messages(0, bitmap.data(), 1), 0);
    // Bit 7 of byte 8191 is message 65535, the highest 16-bit number: 8191 x 8 + 7. The count is
    // then 1, 3 and 65535.
    bitmap[8191] = 0x80;
    EXPECT_EQ(count_kept_messages(65535, bitmap.data(), 1), 3);
}

TEST(TextEnds, ColourAttributesAreNeverEnds)
{
    // The literal is in pieces because a hex escape takes in every hex digit after it: \x00cd
    // would be read as one escape.
    const char text[] = "ab\x10\x00"
                        "cd\x00"
                        "next";
    // Byte 0x10 makes the byte after it an attribute, so the NUL at offset 3 is passed over and
    // the end is the one at 6.
    EXPECT_EQ(find_text_end(text, sizeof text - 1, nullptr), 6u);
    int pending = 0;
    // With no end in the piece its length is returned. The attribute belonging to the final 0x10
    // is still to come, and pending carries that into the next call.
    EXPECT_EQ(find_text_end("xy\x10", 3, &pending), 3u);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(find_text_end("\x00z\x00", 3, &pending), 2u);  // the first NUL was the attribute
}

TEST(TextEnds, StoredTextsKeepTheirEnd)
{
    // A NUL inside the text would end it early, so it is dropped and one NUL is put at the end.
    EXPECT_EQ(make_stored_text("a\x00"
                               "b",
                               3),
              std::string("ab\0", 3));
    // A 0x10 without its attribute is dropped, since it would turn the closing NUL into an
    // attribute and leave the text without an end. With its attribute, as in the next case, the
    // pair stays.
    EXPECT_EQ(make_stored_text("a\x10", 2), std::string("a\0", 2));
    EXPECT_EQ(make_stored_text("a\x10\x00", 3), std::string("a\x10\x00\0", 4));
}

TEST_F(AreaFiles, TextsReadBackWhole)
{
    make_area(2);
    MSGHDR h = {};
    const char body[] = "line one\n\x10\x00"
                        "coloured\n";
    uint16_t n = 0;
    ASSERT_EQ(post_msg(2, &h, body, sizeof body - 1, 0, &n), MSG_OK);
    EXPECT_EQ(text_of(2, header(2, n)), std::string(body, sizeof body - 1));
}

TEST_F(AreaFiles, PostingPastTheLastNumberIsRefusedAndLogged)
{
    make_area(1);
    MSGAREAHOLD hold;
    ASSERT_EQ(hold_msg_area(&hold, 1), MSG_OK);
    // One number is left, so the first append uses it up and the second has none to take; numbers
    // do not wrap round to 0.
    hold.record.last_number = MSG_NUMBER_MAX - 1;
    MSGHDR h = {};
    uint16_t n = 0;
    ASSERT_EQ(append_msg(&hold, &h, "x", 1, &n), MSG_OK);
    EXPECT_EQ(n, MSG_NUMBER_MAX);
    EXPECT_EQ(append_msg(&hold, &h, "y", 1, &n), MSG_REFUSED);
    release_msg_area(&hold);
    EXPECT_EQ(record(1).msg_count, 1);
    EXPECT_EQ(record(1).last_number, MSG_NUMBER_MAX);
    EXPECT_NE(error_log().find("is full"), std::string::npos);
    // Only the first text is there: the refusal comes before any text is written.
    EXPECT_EQ(file("MSGBASE/1.dta"), std::string("x\0", 2));
}

TEST_F(AreaFiles, CreatingAnExistingAreaIsRefused)
{
    make_area(6);
    post(6, "kept");
    MSGAREA a = {};
    init_msg_area(&a, 6, 0);
    EXPECT_EQ(create_msg_area(6, &a), MSG_REFUSED);
    // The refusal must leave the old area as it was, with its message still counted.
    EXPECT_EQ(record(6).msg_count, 1);
}

TEST_F(AreaFiles, CopiesAMessageIntoAnotherArea)
{
    make_area(1);
    make_area(2);
    post(1, "a");
    MSGHDR h = {};
    set_text_field(h.subject, "copied");
    h.attr = MSGATTR_PRIVATE;
    h.reply_to = 1;
    uint16_t n = 0;
    ASSERT_EQ(post_msg(1, &h, "the text\n", 9, 0, &n), MSG_OK);
    post(2, "x");
    uint16_t copy = 0;
    ASSERT_EQ(copy_msg_to_area(1, n, 2, &copy), MSG_OK);
    // The copy is numbered by the target area, where "x" already has 1. Subject, attribute and
    // reply_to are carried over unchanged, and the source keeps its message.
    EXPECT_EQ(copy, 2);
    MSGHDR c = header(2, 2);
    EXPECT_STREQ(c.subject, "copied");
    EXPECT_EQ(c.attr, MSGATTR_PRIVATE);
    EXPECT_EQ(c.reply_to, 1);
    EXPECT_EQ(text_of(2, c), "the text\n");
    EXPECT_EQ(record(1).msg_count, 2);
    // The three failures differ: the same area as target is refused, a missing message is not
    // found, and a missing target area has an answer of its own.
    EXPECT_EQ(copy_msg_to_area(1, n, 1, &copy), MSG_REFUSED);
    EXPECT_EQ(copy_msg_to_area(1, 77, 2, &copy), MSG_NOT_FOUND);
    EXPECT_EQ(copy_msg_to_area(1, n, 8, &copy), MSG_NO_AREA);
}

TEST_F(AreaFiles, TemplatesOfBothKinds)
{
    std::string msg(960 * 2, '\0');
    msg[960] = 'M';
    ASSERT_TRUE(write_host_file(host("MSGBASE/defaults.msg"), msg));
    ::mkdir(host("FILEBASE").c_str(), 0755);
    set_text_field(state_.config.filebase_dir, "M:\\FILEBASE");
    // The last argument of read_area_default chooses the kind: 0 reads 960-byte records from
    // defaults.msg, 1 reads 632-byte records from defaults.fil. The buffer holds the larger of the
    // two.
    std::string fil(632, 'F');
    ASSERT_TRUE(write_host_file(host("FILEBASE/defaults.fil"), fil));
    char rec[960] = {};
    EXPECT_EQ(read_area_default(2, 0, rec), 0);
    EXPECT_EQ(rec[0], 'M');
    // Template 3 would start at 1920, exactly where the file ends. Numbers 0 and 1000 and kind 2
    // are turned down with the same answer, 1.
    EXPECT_EQ(read_area_default(3, 0, rec), 1);
    EXPECT_EQ(read_area_default(1, 1, rec), 0);
    EXPECT_EQ(rec[631], 'F');
    EXPECT_EQ(read_area_default(0, 0, rec), 1);
    EXPECT_EQ(read_area_default(1000, 0, rec), 1);
    EXPECT_EQ(read_area_default(1, 2, rec), 1);
}

TEST_F(AreaFiles, WritingATemplatePadsUpToItsSlot)
{
    MSGAREA t = {};
    init_msg_area(&t, -3, 0);
    ASSERT_EQ(write_area_default(3, 0, &t), 0);
    std::string bytes = file("MSGBASE/defaults.msg");
    ASSERT_EQ(bytes.size(), 3u * 960u);
    // Slots 1 and 2 are filled with zeros, 2 x 960 bytes, so that template 3 lands at its own
    // offset.
    EXPECT_EQ(bytes.substr(0, 1920), std::string(1920, '\0'));
    MSGAREA back = {};
    ASSERT_EQ(read_area_default(3, 0, &back), 0);
    EXPECT_STREQ(back.name, "Message Default #3");
    EXPECT_EQ(write_area_default(0, 0, &t), -1);
}

}  // namespace
