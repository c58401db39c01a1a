/*
 * Checks what a pack removes and what it must mend afterwards. A pack drops messages by deletion
 * mark, age, receipt and count, numbers the rest from 1 without gaps, and brings reply links,
 * last-read numbers and text offsets in line with the new numbers. A table of cases, each with a
 * setup, a forced flag and a check, runs through one shared test; separate tests cover posting
 * after a pack, maintenance of all areas and low disk space. Messages carry their tag as subject
 * and in the text, so they can be recognised once their numbers have changed.
 */
#include "store/msgbase/packing.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/dos_path.h"
#include "platform/host/host_clock.h"
#include "store/msgbase/lastread.h"
#include "tests/store/msgbase/msgbase_board.h"

namespace {

constexpr int32_t DAY = 86400;
// The file names in the cases and in the shared test spell this number out, as in "MSGBASE/5.dta".
constexpr int16_t AREA = 5;

// The helpers are public because the functions in the case table call them from outside the class.
class Packing : public MsgBaseBoard {
public:
    int32_t now() const { return static_cast<int32_t>(host_now()); }
    // Posts count messages tagged 1..count (text "Message <tag>").
    void post_many(int count, int32_t date = 0)
    {
        // Age limits are measured against the host clock, so a date of 0 is replaced by the
        // present time.
        for (int i = 1; i <= count; i++) post(AREA, std::to_string(i), date ? date : now());
    }
    void set_limits(uint16_t max_msgs, uint16_t max_age = 0, uint16_t delete_received = 0)
    {
        MSGAREAHOLD hold;
        // The limits are changed in the area's own record under a hold, as a program that edits a
        // live area would do it. A max_age of 0 purges nothing by age.
        ASSERT_EQ(hold_msg_area(&hold, AREA), MSG_OK);
        hold.record.max_msgs = max_msgs;
        hold.record.max_age = max_age;
        hold.record.delete_received = delete_received;
        ASSERT_EQ(write_msg_area_record(&hold), MSG_OK);
        release_msg_area(&hold);
    }
    // The subjects (tags) of the area's messages in order, and a check that
    // they are numbered 1, 2, 3 ... with texts back to back.
    std::vector<std::string> tags()
    {
        std::vector<std::string> out;
        std::vector<MSGHDR> all = headers(AREA);
        int32_t offset = 0;
        for (size_t i = 0; i < all.size(); i++) {
            EXPECT_EQ(all[i].number, i + 1);
            EXPECT_EQ(all[i].text_offset, offset);
            std::string text = text_of(AREA, all[i]);
            EXPECT_EQ(text, "Message " + std::string(all[i].subject) + "\n");
            // One byte more than the text for the zero that ends it: "Message 1\n" has 10
            // characters, so the second text starts at 11.
            offset += static_cast<int32_t>(text.size() + 1);
            out.push_back(all[i].subject);
        }
        MSGAREA a = record(AREA);
        EXPECT_EQ(a.msg_count, all.size());
        EXPECT_EQ(a.last_number, all.size());
        return out;
    }
    std::vector<std::string> range(int first, int last)
    {
        std::vector<std::string> out;
        for (int i = first; i <= last; i++) out.push_back(std::to_string(i));
        return out;
    }
    MSGHDR by_tag(const std::string& tag)
    {
        for (const MSGHDR& h : headers(AREA))
            if (tag == h.subject) return h;
        // A tag that is not found fails the test but still returns an empty header, so the checks
        // after it run on zeros.
        ADD_FAILURE() << "no message " << tag;
        return MSGHDR{};
    }
};

struct PACKCASE {
    const char* name;
    std::function<void(Packing&)> setup;
    int forced;
    std::function<void(Packing&)> check;
};

// Without this, a failing case would be shown by gtest as raw bytes.
void PrintTo(const PACKCASE& c, std::ostream* os) { *os << c.name; }

class PackCases : public Packing, public ::testing::WithParamInterface<PACKCASE> {};

// Each setup makes its own area, since every case gets a fresh fixture. The names become test
// names, so they may hold just letters, digits and underscores.
const PACKCASE CASES[] = {
    {"count_300_of_305_keeps_the_newest_290",
     [](Packing& t) {
         // Once the limit of 300 is passed, the count goes down to 290 and not just to 300: 305 -
         // 290 = 15 messages go, and 16 is the first to stay.
         t.make_area(AREA, 300);
         t.post_many(305);
     },
     0, [](Packing& t) { EXPECT_EQ(t.tags(), t.range(16, 305)); }},
    {"count_8_of_9_keeps_the_newest_8",
     [](Packing& t) {
         // A small limit has no such margin: of nine messages just the first goes.
         t.make_area(AREA, 8);
         t.post_many(9);
     },
     0, [](Packing& t) { EXPECT_EQ(t.tags(), t.range(2, 9)); }},
    {"count_0_keeps_only_marked_messages",
     [](Packing& t) {
         // A limit of 0 means no room at all, not that there is no limit.
         t.make_area(AREA, 0);
         t.post(AREA, "a");
         t.post(AREA, "k", 0, MSGSTATUS_KEEP);
         t.post(AREA, "b");
     },
     0, [](Packing& t) { EXPECT_EQ(t.tags(), std::vector<std::string>{"k"}); }},
    {"keep_survives_the_count_purge",
     [](Packing& t) {
         t.make_area(AREA, 8);
         // The kept message takes one of the eight places, so 2 goes in its stead and seven others
         // stay.
         t.post(AREA, "k", t.now(), MSGSTATUS_KEEP);
         for (int i = 2; i <= 9; i++) t.post(AREA, std::to_string(i), t.now());
     },
     0,
     [](Packing& t) {
         EXPECT_EQ(t.tags(), (std::vector<std::string>{"k", "3", "4", "5", "6", "7", "8", "9"}));
     }},
    {"age_purges_old_unkept_messages",
     [](Packing& t) {
         t.make_area(AREA, 300);
         t.set_limits(300, 10);
         // Exactly ten days old is already too old under a limit of 10, while nine days is not.
         t.post(AREA, "old", t.now() - 10 * DAY);
         t.post(AREA, "oldkept", t.now() - 20 * DAY, MSGSTATUS_KEEP);
         t.post(AREA, "young", t.now() - 9 * DAY);
     },
     0,
     [](Packing& t) {
         EXPECT_EQ(t.tags(), (std::vector<std::string>{"oldkept", "young"}));
     }},
    {"received_private_messages_go_even_when_kept",
     [](Packing& t) {
         t.make_area(AREA, 300);
         t.set_limits(300, 0, 5);
         // Both marks are needed for this purge: "notprivate" is older than the limit of five days
         // but lacks one of them and stays.
         const uint16_t rp = MSGATTR_RECEIVED | MSGATTR_PRIVATE;
         t.post(AREA, "recvd", t.now() - 5 * DAY, MSGSTATUS_KEEP, rp);
         t.post(AREA, "notprivate", t.now() - 6 * DAY, 0, MSGATTR_RECEIVED);
         t.post(AREA, "fresh", t.now() - 4 * DAY, 0, rp);
     },
     0,
     [](Packing& t) {
         EXPECT_EQ(t.tags(), (std::vector<std::string>{"notprivate", "fresh"}));
     }},
    {"deleted_goes_even_when_kept",
     [](Packing& t) {
         t.make_area(AREA, 300);
         t.post(AREA, "a");
         t.post(AREA, "gone", 0, MSGSTATUS_DELETED | MSGSTATUS_KEEP);
         t.post(AREA, "b");
     },
     0,
     [](Packing& t) {
         EXPECT_EQ(t.tags(), (std::vector<std::string>{"a", "b"}));
     }},
    {"last_read_120_becomes_109_when_100_to_110_go",
     [](Packing& t) {
         t.make_area(AREA, 1000);
         // Eleven messages go, all below 120, so last-read 120 becomes 109. User 2 stands on 105,
         // which is itself removed, and falls back to 99, the last kept message before it.
         for (int i = 1; i <= 130; i++)
             t.post(AREA, std::to_string(i), 0, i >= 100 && i <= 110 ? MSGSTATUS_DELETED : 0);
         ASSERT_EQ(set_lastread(AREA, 120, 0x07, 4), 0);
         ASSERT_EQ(set_lastread(AREA, 105, 0x00, 2), 0);
     },
     0,
     [](Packing& t) {
         uint16_t last = 0;
         uint8_t flags = 0;
         get_lastread(AREA, &last, &flags, 4);
         EXPECT_EQ(last, 109);
         EXPECT_EQ(flags, 0x01);  // only the skip mark stays
         get_lastread(AREA, &last, &flags, 2);
         EXPECT_EQ(last, 99);
         EXPECT_EQ(t.tags().size(), 119u);
     }},
    {"replies_of_a_purged_message_start_their_own_chain",
     [](Packing& t) {
         t.make_area(AREA, 300);
         t.post(AREA, "1");
         t.post(AREA, "gone", 0, MSGSTATUS_DELETED);  // 2
         t.post(AREA, "r1", 0, 0, 0, 2);              // 3, first reply to 2
         t.post(AREA, "r2", 0, 0, 0, 2);              // 4, second reply to 2
     },
     0,
     [](Packing& t) {
         MSGHDR r1 = t.by_tag("r1"), r2 = t.by_tag("r2");
         // With the parent gone, r1 moves from 3 to 2 and becomes the start of a chain, replying
         // to nothing. r2, now 3, replies to r1 instead.
         EXPECT_EQ(r1.number, 2);
         EXPECT_EQ(r1.reply_to, 0);
         EXPECT_EQ(r1.next_reply, 3);
         EXPECT_EQ(r2.reply_to, 2);
     }},
    {"purged_first_reply_of_a_kept_message_hands_on_to_the_second",
     [](Packing& t) {
         t.make_area(AREA, 300);
         t.post(AREA, "m");               // 1
         t.post(AREA, "x");               // 2
         t.post(AREA, "r1", 0, 0, 0, 1);  // 3, first reply to 1
         t.post(AREA, "r2", 0, 0, 0, 1);  // 4
         t.post(AREA, "r3", 0, 0, 0, 1);  // 5
         MSGAREAHOLD hold;
         ASSERT_EQ(hold_msg_area(&hold, AREA), MSG_OK);
         MSGHDR h;
         // write_msg_header takes an index from zero, which the formula derives from the position
         // found: for message 3 the index is 2, that is (1552 - 960) / 296.
         long at = find_msg_header(&hold, 3, &h);
         h.status |= MSGSTATUS_DELETED;
         ASSERT_EQ(write_msg_header(&hold, static_cast<uint32_t>((at - 960) / 296), &h), MSG_OK);
         release_msg_area(&hold);
     },
     0,
     [](Packing& t) {
         MSGHDR m = t.by_tag("m"), r2 = t.by_tag("r2"), r3 = t.by_tag("r3");
         // Numbers 1 and 2 stay, r2 moves from 4 to 3 and r3 from 5 to 4. r2 takes over the place
         // of r1 under m, and r3 now hangs on r2.
         EXPECT_EQ(r2.number, 3);
         EXPECT_EQ(m.first_reply, 3);
         EXPECT_EQ(r2.reply_to, 1);
         EXPECT_EQ(r2.next_reply, 4);
         EXPECT_EQ(r3.reply_to, 3);
     }},
    {"nothing_to_remove_unforced_leaves_the_texts",
     [](Packing& t) {
         t.make_area(AREA, 300);
         t.post_many(3);
         // No header points at the added bytes, so whether they survive shows whether the text
         // file was rewritten.
         ASSERT_TRUE(write_host_file(t.host("MSGBASE/5.dta"), t.file("MSGBASE/5.dta") + "orphan bytes"));
     },
     0,
     [](Packing& t) {
         EXPECT_NE(t.file("MSGBASE/5.dta").find("orphan bytes"), std::string::npos);
         EXPECT_EQ(t.headers(AREA).size(), 3u);
     }},
    {"nothing_to_remove_forced_rewrites_the_texts_back_to_back",
     [](Packing& t) {
         t.make_area(AREA, 300);
         t.post_many(3);
         ASSERT_TRUE(write_host_file(t.host("MSGBASE/5.dta"), t.file("MSGBASE/5.dta") + "orphan bytes"));
     },
     1,
     [](Packing& t) {
         // The length must be given because the texts contain zero bytes: three times 11 is 33.
         EXPECT_EQ(t.file("MSGBASE/5.dta"), std::string("Message 1\n\0Message 2\n\0Message 3\n\0", 33));
         EXPECT_EQ(t.tags(), t.range(1, 3));
     }},
};

TEST_P(PackCases, Packs)
{
    const PACKCASE& c = GetParam();
    c.setup(*this);
    // An ASSERT in the setup leaves just the setup, so a half-made area must be caught before the
    // pack.
    if (HasFatalFailure()) return;
    ASSERT_EQ(pack_msg_area(AREA, c.forced), MSG_OK);
    c.check(*this);
    // Nothing of the pack is left beside the area.
    for (const char* left : {"MSGBASE/5.idn", "MSGBASE/5.dtn", "MSGBASE/5.lrn"})
        EXPECT_EQ(file(left), "<missing>") << left;
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, PackCases, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<PACKCASE>& info) { return std::string(info.param.name); });

TEST_F(Packing, UnforcedPackWithNothingToDoWritesNothing)
{
    make_area(AREA, 300);
    post_many(4);
    struct stat before, after;
    ASSERT_EQ(stat(host("MSGBASE/5.dta").c_str(), &before), 0);
    PACKSTATS stats;
    ASSERT_EQ(pack_msg_area(AREA, 0, &stats), MSG_OK);
    ASSERT_EQ(stat(host("MSGBASE/5.dta").c_str(), &after), 0);
    // The same inode shows that the text file was not replaced by a new one, even one with equal
    // contents.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(stats.rewritten, 0);
    EXPECT_EQ(stats.kept, 4u);
}

TEST_F(Packing, PostsAfterAPackContinueTheNumbers)
{
    make_area(AREA, 300);
    post_many(3);
    post(AREA, "gone", 0, MSGSTATUS_DELETED);
    ASSERT_EQ(pack_msg_area(AREA, 0), MSG_OK);
    // The deleted message was number 4. The pack sets the last number back to 3, so the next post
    // gets 4 again, not 5.
    EXPECT_EQ(post(AREA, "4"), 4);
    EXPECT_EQ(tags(), range(1, 4));
}

TEST_F(Packing, MaintenancePacksEveryAreaAndRebuildsTheExportList)
{
    make_area(1, 300, AREA_ECHOMAIL);
    make_area(2, 300, AREA_LOCAL);
    post(1, "a");
    post(1, "gone", 0, MSGSTATUS_DELETED);
    post(1, "b");
    post(2, "c", 0, MSGSTATUS_DELETED);
    pack_msg_bases();
    EXPECT_EQ(record(1).msg_count, 2);
    EXPECT_EQ(record(2).msg_count, 0);
    // The entries are (1, 1) and (1, 2). Message "b" was number 3 before the pack, so the list has
    // to be rebuilt after packing to carry the new numbers.
    EXPECT_EQ(file("MSGBASE/echoinfo.dat"), std::string("\x01\x00\x01\x00\x01\x00\x02\x00", 8));
}

TEST_F(Packing, LowDiskSpaceRefusesAndLogs)
{
    make_area(1, 300);
    post(1, "gone", 0, MSGSTATUS_DELETED);
    // The message base drive is one whose free space cannot be had: none.
    set_text_field(state_.config.msgbase_dir, "Q:\\MSGBASE");
    ASSERT_EQ(set_drive_root('Q', "/nonexistent-velnor-drive"), 0);
    state_.config.min_disk_free = 1;
    pack_msg_bases();
    pack_current_msg_area();
    set_drive_root('Q', nullptr);
    // record below opens the area through this setting, so it has to name the real drive again.
    set_text_field(state_.config.msgbase_dir, "M:\\MSGBASE");
    EXPECT_EQ(record(1).msg_count, 1);
    std::string log = error_log();
    size_t first = log.find("Not enough disk space to pack messages");
    ASSERT_NE(first, std::string::npos);
    // Two entries are expected, one from the pack of all areas and one from that of the current
    // area.
    EXPECT_NE(log.find("Not enough disk space to pack messages", first + 1), std::string::npos);
}

}  // namespace
