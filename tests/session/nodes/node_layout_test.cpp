// Golden bytes of the node queue and room records, read back through byte
// offsets rather than through the structs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "layouts/nodequeue.h"

namespace {

// Copies raw bytes out of a record so the tests can compare them with literals at fixed offsets.
// Each test fills a zeroed record through its fields, checks its size and then looks at the bytes,
// so a moved, widened or padded field shows up even though the code still compiles.
std::string bytes_at(const void* base, size_t offset, size_t count)
{
    return std::string(static_cast<const char*>(base) + offset, count);
}

}  // namespace

TEST(NodeLayout, HeaderFieldsLieAtTheirOffsets)
{
    NODEHDR h{};
    std::strcpy(h.user_name, "Alice");
    std::strcpy(h.city_state, "Springfield,IL");
    h.rate = -1;
    h.activity = 0x016B;
    h.read_offset = 0x000000C0;
    std::strcpy(h.activity_text, "LORD");
    ASSERT_EQ(sizeof h, 104u);
    // The explicit count keeps the NUL in the expected string; without it the string would end
    // before that byte.
    EXPECT_EQ(bytes_at(&h, 0, 6), std::string("Alice\0", 6));
    EXPECT_EQ(bytes_at(&h, 36, 15), std::string("Springfield,IL\0", 15));
    EXPECT_EQ(bytes_at(&h, 62, 4), std::string("\xFF\xFF\xFF\xFF", 4));
    // The low byte comes first: 0x016B is stored as 6B 01.
    EXPECT_EQ(bytes_at(&h, 66, 2), std::string("\x6B\x01", 2));
    EXPECT_EQ(bytes_at(&h, 68, 4), std::string("\xC0\0\0\0", 4));
    EXPECT_EQ(bytes_at(&h, 72, 5), std::string("LORD\0", 5));
}

TEST(NodeLayout, MessageFieldsLieAtTheirOffsets)
{
    NODEMSG m{};
    m.from_node = 3;
    m.type = NODEMSG_TEXT;
    m.length = 3;
    std::memcpy(m.data, "hi", 3);
    // The last data byte lies at 6 + 81 = 87, the end of the 88-byte record.
    m.data[81] = 0x7E;
    ASSERT_EQ(sizeof m, 88u);
    EXPECT_EQ(bytes_at(&m, 0, 9), std::string("\x03\0\x05\0\x03\0hi\0", 9));
    EXPECT_EQ(bytes_at(&m, 87, 1), "\x7E");
}

TEST(NodeLayout, RoomRecordsLieAtTheirOffsets)
{
    CHATROOM r{};
    std::strcpy(r.name, "Lounge");
    std::strcpy(r.owner, "Bob");
    r.is_private = 1;
    CHATMEMBER m{};
    std::strcpy(m.name, "Bob");
    m.state = MEMBER_IN_INVITED;
    m.node = 2;
    ASSERT_EQ(sizeof r, 74u);
    ASSERT_EQ(sizeof m, 44u);
    EXPECT_EQ(bytes_at(&r, 36, 4), std::string("Bob\0", 4));
    EXPECT_EQ(bytes_at(&r, 72, 2), std::string("\x01\0", 2));
    // State 3 and node 2 take two bytes each, followed by four zero bytes.
    EXPECT_EQ(bytes_at(&m, 36, 8), std::string("\x03\0\x02\0\0\0\0\0", 8));
    ROOMNOTICE n{};
    n.room = 0x1234;
    EXPECT_EQ(bytes_at(&n, 36, 2), "\x34\x12");
}
