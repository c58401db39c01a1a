// The installer's CONFIG.DAT: every default of a new configuration, checked in
// the raw 4096-byte image.
#include <gtest/gtest.h>

#include <cstring>

#include "store/records/config_defaults.h"
#include "tests/store/records/record_bytes.h"

namespace {

// Lets the installer's code fill a configuration and checks the result at raw offsets, so that
// both the values and the places of the fields are held fast. Most tests start from a fresh record
// made here; the two on path joining and path length call set_config_directories on a zeroed one.
// The tests for values and those for zero bytes complement each other, since the latter cover the
// ranges between the fields that get a value.
CONFIG installer_config()
{
    CONFIG c;
    // The fill makes a byte that set_installer_config leaves alone show up as 0xEE in the checks
    // for zero.
    memset(&c, 0xEE, sizeof c);
    EXPECT_EQ(set_installer_config(c, "C:\\VELNOR"), 0);
    return c;
}

}  // namespace

TEST(ConfigDefaults, DirectoriesLieUnderTheInstallation)
{
    CONFIG c = installer_config();
    const void* b = &c;
    // Eight fields of 64 bytes follow one another from 36 to 547, the one at 292 staying empty. A
    // ninth at 3304 repeats the SYSFILES path.
    EXPECT_EQ(text_at(b, 36, 64), "C:\\VELNOR\\MSGBASE");
    EXPECT_EQ(text_at(b, 100, 64), "C:\\VELNOR\\SCREENS");
    EXPECT_EQ(text_at(b, 164, 64), "C:\\VELNOR\\FILEXFER");
    EXPECT_EQ(text_at(b, 228, 64), "C:\\VELNOR\\SYSFILES");
    EXPECT_EQ(text_at(b, 292, 64), "");
    EXPECT_EQ(text_at(b, 356, 64), "C:\\VELNOR\\VLNREMP");
    EXPECT_EQ(text_at(b, 420, 64), "C:\\VELNOR\\NODEDIR");
    EXPECT_EQ(text_at(b, 484, 64), "C:\\VELNOR\\ATTACH");
    EXPECT_EQ(text_at(b, 3304, 64), "C:\\VELNOR\\SYSFILES");
}

TEST(ConfigDefaults, TrailingBackslashIsNotDoubled)
{
    CONFIG c{};
    ASSERT_EQ(set_config_directories(c, "D:\\"), 0);
    EXPECT_STREQ(c.system_dir, "D:\\SYSFILES");
}

TEST(ConfigDefaults, TooLongInstallationPathChangesNothing)
{
    CONFIG c{};
    strcpy(c.system_dir, "KEEP");
    // The path has 3 + 58 = 61 characters; even the shortest addition, \ATTACH, makes 68, too many
    // for a field of 64 bytes.
    std::string dest = "C:\\" + std::string(58, 'X');
    EXPECT_EQ(set_config_directories(c, dest.c_str()), -1);
    // Both fields are looked at because a failure must leave the record as it was, not with some
    // directories already set.
    EXPECT_STREQ(c.system_dir, "KEEP");
    EXPECT_STREQ(c.screens_dir, "");
}

TEST(ConfigDefaults, BoardDefaults)
{
    CONFIG c = installer_config();
    const void* b = &c;
    // The 29 bytes fill 712 to 740; byte 741 belongs to the zero ranges tested further down.
    const uint8_t colors[29] = {10, 3, 14, 4, 1,  14, 79, 12, 10, 11, 4,   7,  31, 5, 0,
                                0,  0, 0,  0, 12, 11, 14, 2,  11, 12, 142, 26, 9,  4};
    EXPECT_EQ(memcmp(static_cast<const uint8_t*>(b) + 712, colors, 29), 0);
    EXPECT_EQ(text_at(b, 548, 82), "s30");
    EXPECT_EQ(text_at(b, 630, 82), "s200");
    EXPECT_EQ(le16(b, 742), 5);
    EXPECT_EQ(byte_at(b, 744), '?');
    EXPECT_EQ(text_at(b, 745, 51), "Bye!");
    EXPECT_EQ(text_at(b, 796, 52), "Enter your BBS name");
    EXPECT_EQ(text_at(b, 3164, 60), " * Replying to a message originally to @:");
    EXPECT_EQ(text_at(b, 3224, 14), "@>");
    // The sixth byte is the closing zero and is compared as well. Two copies lie back to back, at
    // 1869 and 1875.
    const uint8_t bar[6] = {0x32, 0xC4, 0xB4, 0xC3, 0xC4, 0};
    EXPECT_EQ(memcmp(static_cast<const uint8_t*>(b) + 1869, bar, 6), 0);
    EXPECT_EQ(memcmp(static_cast<const uint8_t*>(b) + 1875, bar, 6), 0);
    EXPECT_EQ(le16(b, 3156), 0xFFFF);  // invalid_pw_area -1
    EXPECT_EQ(le16(b, 3462), 60);
    EXPECT_EQ(le16(b, 3466), 60);
    EXPECT_EQ(le16(b, 1896), 2048);
    EXPECT_EQ(le16(b, 1898), 2048);
    EXPECT_EQ(text_at(b, 3368, 82), "SCAN.EXE %1 /nomem /noexpire /nopause /sub /a");
    EXPECT_EQ(le16(b, 3450), 0);
    EXPECT_EQ(le16(b, 4092), 0x010B);
    EXPECT_EQ(byte_at(b, 4094), 0);
}

TEST(ConfigDefaults, ModemDefaults)
{
    CONFIG c = installer_config();
    const void* b = &c;
    EXPECT_EQ(text_at(b, 1636, 46), "ATH0S0=0M0X1Q0V1|");
    // Three fields of 46 bytes start here and only the first gets a text.
    EXPECT_EQ(text_at(b, 1636 + 46, 46), "");
    EXPECT_EQ(text_at(b, 1636 + 92, 46), "");
    EXPECT_EQ(le16(b, 1774), 0);
    EXPECT_EQ(text_at(b, 1776, 31), "~~+++~~ATH0|");
    EXPECT_EQ(text_at(b, 1807, 31), "ATA|");
    EXPECT_EQ(text_at(b, 1838, 31), "ATH1|");
    EXPECT_EQ(text_at(b, 1900, 31), "ATZ|");
    EXPECT_EQ(text_at(b, 1931, 31), "OK");
    EXPECT_EQ(text_at(b, 2946, 30), "RING");
    const char* rows[4] = {"NO CARRIER", "CONNECT", "CONNECT 1200", "CONNECT 2400"};
    const uint32_t rates[4] = {1, 300, 1200, 2400};
    // Texts and rates are parallel tables with 24 rows: row 2 has its text at 1962 + 82 = 2044 and
    // its rate at 2976 + 8 = 2984. Rows from 4 on must be empty in both.
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(text_at(b, 1962 + i * 41, 41), i < 4 ? rows[i] : "") << i;
        EXPECT_EQ(le32(b, 2976 + i * 4), i < 4 ? rates[i] : 0u) << i;
    }
    EXPECT_EQ(le16(b, 3072), 0);
    EXPECT_EQ(le32(b, 3074), 1200u);
    EXPECT_EQ(le32(b, 3078), 200u);
    EXPECT_EQ(le16(b, 3150), 90);
    EXPECT_EQ(le16(b, 3152), 3);
    EXPECT_EQ(le16(b, 3162), 2000);
}

TEST(ConfigDefaults, EverythingElseIsZero)
{
    CONFIG c = installer_config();
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&c);
    // Reserved ranges and the fields without an installer value.
    const struct {
        // The ranges end where tested fields begin: 988 + 648 = 1636 is the first modem text, and
        // 3470 + 622 = 4092 the last word. A field that gets a default must leave this table.
        size_t off, len;
    } zero[] = {
        {0, 36},    {741, 1},  {848, 81},  {929, 51},   {980, 8},  {988, 648}, {1881, 10},
        {1891, 3},  {1894, 2}, {3082, 68}, {3154, 2},   {3158, 4}, {3238, 64}, {3302, 2},
        {3452, 10}, {3464, 2}, {3468, 2},  {3470, 622}, {4095, 1},
    };
    for (const auto& z : zero)
        for (size_t i = 0; i < z.len; ++i) EXPECT_EQ(b[z.off + i], 0) << "offset " << z.off + i;
}

TEST(ConfigDefaults, TextFieldTailsAreZero)
{
    CONFIG c = installer_config();
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&c);
    // Runs from 796 + 19 = 815 to 847, so the closing zero and the whole rest of the 52-byte field
    // are covered, where leftover fill would show.
    for (size_t i = 796 + strlen("Enter your BBS name"); i < 848; ++i) EXPECT_EQ(b[i], 0) << i;
}
