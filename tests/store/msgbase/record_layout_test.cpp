// The records byte for byte as other programs read them, and a new area's
// defaults as the files hold them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "layouts/msgbase.h"
#include "tests/store/msgbase/msgbase_board.h"

namespace {

// Fills message base records field by field and compares their raw bytes with a zero-filled image
// in which the expected values sit at fixed offsets. Since whole images are compared, a moved
// field, a changed record size or a stray non-zero byte between fields fails too. The last two
// tests go through the board instead: they make an area, post to it and read the resulting files
// back, checking against the same offsets.
template <typename T>
std::string bytes_of(const T& rec)
{
    return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

// Little-endian bytes of a 16- or 32-bit value.
std::string le16(unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
// Low word first: le32(0x01020304) gives the bytes 04 03 02 01.
std::string le32(unsigned v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// Overwrites in place, so the image keeps its length only while at + b.size() stays inside it;
// beyond the end the string would grow and the comparison fail on size.
void put(std::string& image, size_t at, const std::string& b) { image.replace(at, b.size(), b); }

TEST(MsgRecordLayout, FtnAddressIsFourLittleEndianWords)
{
    FTNADDR a{2, 250, 17, 3};
    EXPECT_EQ(bytes_of(a), le16(2) + le16(250) + le16(17) + le16(3));
}

TEST(MsgRecordLayout, HeaderFieldsAtTheirOffsets)
{
    MSGHDR h = {};
    strcpy(h.subject, "S");
    strcpy(h.from, "F");
    strcpy(h.from_real, "R");
    strcpy(h.to, "T");
    strcpy(h.to_real, "U");
    h.date = 0x01020304;
    h.orig_addr = {1, 2, 3, 4};
    h.dest_addr = {5, 6, 7, 8};
    h.text_offset = 0x11223344;
    h.number = 0x0A0B;
    h.next_reply = 0x0C0D;
    h.reply_to = 0x0E0F;
    h.first_reply = 0x1011;
    h.cost = 0x1213;
    h.attr = 0x1415;
    h.net_flags = 0x0009;
    h.status = 0x05;
    std::string want(296, '\0');
    put(want, 0, "S");
    put(want, 72, "F");
    put(want, 108, "R");
    put(want, 144, "T");
    put(want, 180, "U");
    put(want, 216, le32(0x01020304));
    put(want, 220, le16(1) + le16(2) + le16(3) + le16(4));
    put(want, 228, le16(5) + le16(6) + le16(7) + le16(8));
    put(want, 236, le32(0x11223344));
    // Seven words in a row fill 240 to 253; 254 to 293 stay zero up to the status byte.
    put(want, 240, le16(0x0A0B) + le16(0x0C0D) + le16(0x0E0F) + le16(0x1011) + le16(0x1213) + le16(0x1415) + le16(9));
    put(want, 294, "\x05");
    EXPECT_EQ(bytes_of(h), want);
}

TEST(MsgRecordLayout, AreaCountersAndFlagsAtTheirOffsets)
{
    MSGAREA a = {};
    a.groups[2] = 7;
    a.max_age = 0x0102;
    a.max_msgs = 0x0304;
    a.delete_received = 0x0506;
    a.msg_count = 0x0708;
    a.last_number = 0x090A;
    a.announce_number = 0x0B0C;
    a.origin_addr = {1, 2, 3, 4};
    a.post_credit = 0x0D0E;
    a.reply_area = -2;
    a.flags = 0x0A5A;
    a.text_flags = 0x33;
    strcpy(a.msg_path, "P");
    strcpy(a.origin_line, "O");
    std::string want(960, '\0');
    put(want, 110, "\x07");
    put(want, 776, "O");
    put(want, 828, "P");
    put(want, 892, le16(0x0102) + le16(0x0304) + le16(0x0506) + le16(0x0708) + le16(0x090A) + le16(0x0B0C));
    // The reply_area of -2 is stored in two's complement as 0xFFFE, at 914 after the address and
    // post_credit.
    put(want, 904, le16(1) + le16(2) + le16(3) + le16(4) + le16(0x0D0E) + le16(0xFFFE));
    put(want, 956, le16(0x0A5A) + "\x33");
    EXPECT_EQ(bytes_of(a), want);
}

TEST(MsgRecordLayout, LastReadAndEchoInfoEntries)
{
    LASTREAD r{0x0102, 0x01};
    EXPECT_EQ(bytes_of(r), le16(0x0102) + "\x01");
    // The exported mark shares a word with the number: 5 + 0x400 = 0x405.
    ECHOINFO e{static_cast<int16_t>(5 + ECHOINFO_EXPORTED), 13};
    EXPECT_EQ(bytes_of(e), le16(0x405) + le16(13));
}

class NewAreaBytes : public MsgBaseBoard {};

TEST_F(NewAreaBytes, DefaultsOfANewAreaAsStored)
{
    make_area(7);
    std::string want(960, '\0');
    put(want, 0, "Message Base #7");
    put(want, 112, "Anonymous");
    put(want, 184, "The Sponsor");
    put(want, 220, "Sysop Sam");
    for (size_t at : {256u, 360u, 412u, 516u, 568u, 620u, 672u}) put(want, at, "ss");
    put(want, 724, "s11'");
    put(want, 894, le16(300));
    // This is reply_area, so a new area starts with -1 there and not with 0.
    put(want, 914, le16(0xFFFF));
    put(want, 956, le16(0x0400));  // auto_kill_sent "Yes"
    EXPECT_EQ(file("MSGBASE/7.idx"), want);
    EXPECT_EQ(file("MSGBASE/7.dta"), "");
}

TEST_F(NewAreaBytes, PostedMessageAsStored)
{
    make_area(3);
    uint16_t n = post(3, "hello", 1000);
    EXPECT_EQ(n, 1);
    std::string idx = file("MSGBASE/3.idx");
    // Stops the test here on a short file, because the substr calls below throw when they start
    // past the end.
    ASSERT_EQ(idx.size(), 960u + 296u);
    EXPECT_EQ(idx.substr(898, 4), le16(1) + le16(1));  // msg_count, last_number
    std::string h = idx.substr(960);
    EXPECT_EQ(h.substr(0, 6), std::string("hello\0", 6));
    EXPECT_EQ(h.substr(216, 4), le32(1000));
    EXPECT_EQ(h.substr(236, 4), le32(0));  // text_offset
    EXPECT_EQ(h.substr(240, 2), le16(1));  // number
    // The explicit length of 15 keeps the closing zero byte, which a plain literal would lose.
    EXPECT_EQ(file("MSGBASE/3.dta"), std::string("Message hello\n\0", 15));
}

}  // namespace
