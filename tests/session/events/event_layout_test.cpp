// Golden bytes of the events file's record, read back through byte offsets
// rather than through the struct.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "layouts/eventrec.h"
#include "layouts/text_field.h"

namespace {

// Pins the on-disk form of an event record by copying raw bytes from fixed offsets and comparing
// them with literals, so a moved or resized field shows even where the code agrees with itself.
// One test fills a record in memory; the other reads the shipped events file.
std::string bytes_at(const void* base, size_t offset, size_t count)
{
    return std::string(static_cast<const char*>(base) + offset, count);
}

}  // namespace

TEST(EventLayout, FieldsLieAtTheirOffsets)
{
    EVENTREC e{};
    set_text_field(e.name, "Pack");
    set_text_field(e.run, "/NE");
    // The two bytes differ, so their order shows: the low one, 03, comes first.
    e.node = 0x0203;
    e.on = 0x0000007F;
    e.type = EVENT_MAINTENANCE;
    e.when = EVENT_EVERY_X_DAYS;
    e.hour = 23;
    e.minute = 59;
    e.last_run = 0x11223344;
    e.flags = EVENTF_ACTIVE | EVENTF_DOWN;
    ASSERT_EQ(sizeof e, 168u);
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    EXPECT_EQ(bytes_at(&e, 0, 5), std::string("Pack\0", 5));
    EXPECT_EQ(bytes_at(&e, 69, 4), std::string("/NE\0", 4));
    EXPECT_EQ(bytes_at(&e, 150, 2), "\x03\x02");
    EXPECT_EQ(bytes_at(&e, 152, 4), std::string("\x7F\0\0\0", 4));
    EXPECT_EQ(bytes_at(&e, 156, 2), std::string("\0\x06", 2));
    EXPECT_EQ(bytes_at(&e, 158, 4), std::string("\x17\0\x3B\0", 4));
    EXPECT_EQ(bytes_at(&e, 162, 4), "\x44\x33\x22\x11");
    EXPECT_EQ(bytes_at(&e, 166, 2), std::string("\x0A\0", 2));
}

TEST(EventLayout, ShippedFileHoldsTheNightlyMaintenance)
{
    FILE* f = std::fopen(VL_SOURCE_DIR "/data/default/SYSTEM/events.dat", "rb");
    ASSERT_NE(f, nullptr);
    // One byte more than a header and a single record, so a longer file gives a larger count and
    // fails the check below.
    unsigned char bytes[EVENTS_HEADER_SIZE + EVENTREC_SIZE + 1];
    size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    ASSERT_EQ(n, EVENTS_HEADER_SIZE + EVENTREC_SIZE);
    EXPECT_EQ(bytes_at(bytes, 0, 2), std::string("\x01\0", 2));
    EVENTREC e{};
    std::memcpy(&e, bytes + EVENTS_HEADER_SIZE, sizeof e);
    EXPECT_STREQ(e.name, "Nightly maintenance");
    EXPECT_STREQ(e.run, "");
    EXPECT_EQ(e.type, EVENT_MAINTENANCE);
    EXPECT_EQ(e.when, EVENT_WEEKLY);
    EXPECT_EQ(e.on, EVENT_WEEKDAYS);
    EXPECT_EQ(e.node, 0);
    EXPECT_EQ(e.hour, 0);
    EXPECT_EQ(e.minute, 0);
    EXPECT_EQ(e.flags, EVENTF_ACTIVE);
}
