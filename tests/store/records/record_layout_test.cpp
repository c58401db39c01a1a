// Golden bytes of the shared records: sizes and the place of each field in the
// raw image, checked through byte offsets rather than through the structs.
#include <gtest/gtest.h>

#include <cstring>

#include "layouts/config.h"
#include "layouts/prevcall.h"
#include "layouts/runopts.h"
#include "layouts/session.h"
#include "layouts/sysstat.h"
#include "layouts/userrec.h"
#include "tests/store/records/record_bytes.h"

// These sizes are also the distance between records on disk, so a changed size would misplace
// every record after the first. 1006, 534 and 150 aren't multiples of four although the records
// hold 32-bit fields, so the structs have to be packed.
TEST(RecordLayout, SizesAreTheFileSizes)
{
    EXPECT_EQ(sizeof(CONFIG), 4096u);
    EXPECT_EQ(sizeof(SESSION), 1006u);
    EXPECT_EQ(sizeof(USERREC), 534u);
    EXPECT_EQ(sizeof(SYSSTAT), 150u);
    EXPECT_EQ(sizeof(USERIDX), 10u);
    EXPECT_EQ(sizeof(PREVCALL), 76u);
    EXPECT_EQ(sizeof(RUNOPTS), 100u);
}

// Arrays are mostly probed at a high index, so a wrong element size or a wrong start shows up as a
// wrong offset. Each field gets its own value, which keeps a neighbour from passing for it.
TEST(RecordLayout, ConfigFieldsLieAtTheirOffsets)
{
    CONFIG c{};
    strcpy(c.sysop_name, "Sysop");
    strcpy(c.msgbase_dir, "C:\\B\\MSGBASE");
    strcpy(c.screens_dir, "C:\\B\\SCREENS");
    strcpy(c.filebase_dir, "C:\\B\\FILEXFER");
    strcpy(c.system_dir, "C:\\B\\SYSFILES");
    strcpy(c.nodelist_dir, "C:\\B\\NL");
    strcpy(c.temp_dir, "C:\\B\\TMP");
    strcpy(c.node_dir, "C:\\B\\NODEDIR");
    strcpy(c.attach_dir, "C:\\B\\ATTACH");
    c.colors[0] = 0x11;
    // The colours start at 712, so entry 28 is byte 740.
    c.colors[28] = 0x22;
    c.input_timeout = 0x1234;
    c.hidden_char = '#';
    strcpy(c.board_name, "Board");
    c.fido_address[0] = 2;
    // A negative number proves the signed 16-bit form: entry 3 lies at 980 + 3 * 2 = 986 and reads
    // back as 0xFFFF.
    c.fido_address[3] = -1;
    strcpy(c.sysop_hotkeys[7], "hot8");
    strcpy(c.modem_init[2], "init3");
    strcpy(c.connect_strings[23], "last");
    c.connect_rates[23] = 0xA1B2C3D4;
    c.port = 7;
    c.baud_rate = 38400;
    c.screen_blank = 90;
    c.feedback_pw_area = -2;
    c.flags = 0xBEEF;
    c.flags2 = 0x5A;

    const void* b = &c;
    EXPECT_EQ(text_at(b, 0, 36), "Sysop");
    EXPECT_EQ(text_at(b, 36, 64), "C:\\B\\MSGBASE");
    EXPECT_EQ(text_at(b, 100, 64), "C:\\B\\SCREENS");
    EXPECT_EQ(text_at(b, 164, 64), "C:\\B\\FILEXFER");
    EXPECT_EQ(text_at(b, 228, 64), "C:\\B\\SYSFILES");
    EXPECT_EQ(text_at(b, 292, 64), "C:\\B\\NL");
    EXPECT_EQ(text_at(b, 356, 64), "C:\\B\\TMP");
    EXPECT_EQ(text_at(b, 420, 64), "C:\\B\\NODEDIR");
    EXPECT_EQ(text_at(b, 484, 64), "C:\\B\\ATTACH");
    EXPECT_EQ(byte_at(b, 712), 0x11);
    EXPECT_EQ(byte_at(b, 740), 0x22);
    EXPECT_EQ(le16(b, 742), 0x1234);
    EXPECT_EQ(byte_at(b, 744), '#');
    EXPECT_EQ(text_at(b, 796, 52), "Board");
    EXPECT_EQ(le16(b, 980), 2);
    EXPECT_EQ(le16(b, 986), 0xFFFF);
    // Entry 7 starts at 988 + 567 = 1555, and its 81 bytes end at 1636, exactly where the modem
    // strings begin.
    EXPECT_EQ(text_at(b, 988 + 7 * 81, 81), "hot8");
    EXPECT_EQ(text_at(b, 1636 + 2 * 46, 46), "init3");
    EXPECT_EQ(text_at(b, 1962 + 23 * 41, 41), "last");
    // Entry 23 is at 2976 + 92 = 3068; its four bytes end at 3072, where the port follows.
    EXPECT_EQ(le32(b, 2976 + 23 * 4), 0xA1B2C3D4u);
    EXPECT_EQ(le16(b, 3072), 7);
    // The 32-bit rate follows the 16-bit port directly at 3074, which isn't a multiple of four.
    // Padding in the struct would move it and everything behind it.
    EXPECT_EQ(le32(b, 3074), 38400u);
    EXPECT_EQ(le16(b, 3150), 90);
    // -2 in 16-bit two's complement is 0xFFFE.
    EXPECT_EQ(le16(b, 3468), 0xFFFE);
    EXPECT_EQ(le16(b, 4092), 0xBEEF);
    EXPECT_EQ(byte_at(b, 4094), 0x5A);
}

// The record starts zeroed, so a text that is never set, such as the one at 72, must read back
// empty.
TEST(RecordLayout, UserRecordFieldsLieAtTheirOffsets)
{
    USERREC u{};
    strcpy(u.alias, "Alias");
    strcpy(u.real_name, "Real Name");
    strcpy(u.phone, "5551234567");
    strcpy(u.birthday, "01311970");
    u.access_flags[71] = 0x80;
    u.last_on = 0x11223344;
    u.time_today = 3600;
    u.calls = 42;
    u.kb_today = -5;
    u.user_number = 0x0102;
    u.vars[39] = 9;
    u.subscription_expiry = SUBSCRIPTION_NONE;
    u.last_file_group = 3;
    u.pw_hash_version = PW_HASH_ARGON2ID_V1;
    u.pw_salt[0] = 0xAB;
    u.pw_hash[31] = 0xCD;
    u.flags = USERF_GUEST | USERF_FEMALE;

    const void* b = &u;
    EXPECT_EQ(text_at(b, 0, 36), "Alias");
    EXPECT_EQ(text_at(b, 36, 36), "Real Name");
    EXPECT_EQ(text_at(b, 72, 16), "");
    EXPECT_EQ(text_at(b, 88, 11), "5551234567");
    EXPECT_EQ(text_at(b, 175, 9), "01311970");
    // The last access byte sits directly before last_on at 328, so a change in the length of
    // access_flags would move the fields behind it.
    EXPECT_EQ(byte_at(b, 327), 0x80);
    EXPECT_EQ(le32(b, 328), 0x11223344u);
    EXPECT_EQ(le32(b, 350), 3600u);
    EXPECT_EQ(le32(b, 358), 42u);
    // kb_today is signed: -5 is stored as 0xFFFFFFFB.
    EXPECT_EQ(le32(b, 388), 0xFFFFFFFBu);
    EXPECT_EQ(le16(b, 408), 0x0102);
    EXPECT_EQ(byte_at(b, 451), 9);
    EXPECT_EQ(le32(b, 452), 0x7FFFFFFFu);
    EXPECT_EQ(byte_at(b, 461), 3);
    EXPECT_EQ(byte_at(b, 462), 1);
    EXPECT_EQ(byte_at(b, 463), 0xAB);
    // The salt's 16 bytes run from 463 to 478 and the hash starts at 479, so its last byte is 479
    // + 31 = 510.
    EXPECT_EQ(byte_at(b, 510), 0xCD);
    EXPECT_EQ(le16(b, 532), 0x0101);
}

// Compares the entry whole: 4 + 4 + 2 bytes without padding, each number with its low byte first,
// so 0x01020304 is stored as 4, 3, 2, 1.
TEST(RecordLayout, UserIndexEntryLayout)
{
    USERIDX e{0x01020304, 0x05060708, 0x090A};
    const uint8_t want[10] = {4, 3, 2, 1, 8, 7, 6, 5, 0x0A, 0x09};
    EXPECT_EQ(memcmp(&e, want, sizeof want), 0);
}

// The user record is embedded whole: it starts at 14 and takes 534 bytes, so record_index follows
// at 548. A change in the size of USERREC would move the rest of the session.
TEST(RecordLayout, SessionHoldsTheUserRecordAtFourteen)
{
    SESSION s{};
    s.connect_rate = 14400;
    s.logged_off = 1;
    s.connect_code = CONNECT_CODE_NONE;
    s.logon_time = 0x10203040;
    s.time_limit = 1800;
    strcpy(s.user.alias, "Caller");
    s.user.flags = 0x0404;
    s.record_index = NO_USER_INDEX;
    strcpy(s.menu_name, "MAIN");
    s.vars[19] = 0x77;
    s.msg_area = 999;
    s.file_group = 4;
    s.event_time = -1;
    strcpy(s.logon_sacs, "s10");
    s.user_flags[3] = 0x80;
    // Six characters fill the field with no terminator, so it is set with memcpy and read back
    // with a width of 6.
    memcpy(s.rip_version, "015400", 6);
    s.kb_per_day = -1;
    s.pages = 2;
    s.mode = MODE_LOCAL | MODE_CALLER_INPUT;
    // The emulation goes into the same word as the other mode bits, so it has to come after the
    // plain assignment above, which would wipe it. The expected 0x0409 holds both.
    set_session_emulation(s, MODE_EMU_AVATAR);
    s.mode2 = MODE2_ARQ;

    const void* b = &s;
    EXPECT_EQ(le32(b, 0), 14400u);
    EXPECT_EQ(byte_at(b, 4), 1);
    EXPECT_EQ(byte_at(b, 5), 50);
    EXPECT_EQ(le32(b, 6), 0x10203040u);
    EXPECT_EQ(le32(b, 10), 1800u);
    EXPECT_EQ(text_at(b, 14, 36), "Caller");
    EXPECT_EQ(le16(b, 14 + 532), 0x0404);
    EXPECT_EQ(le16(b, 548), 0xFFFF);
    EXPECT_EQ(text_at(b, 556, 20), "MAIN");
    EXPECT_EQ(byte_at(b, 595), 0x77);
    EXPECT_EQ(le16(b, 632), 999);
    EXPECT_EQ(byte_at(b, 637), 4);
    EXPECT_EQ(le32(b, 638), 0xFFFFFFFFu);
    EXPECT_EQ(text_at(b, 642, 324), "s10");
    EXPECT_EQ(byte_at(b, 969), 0x80);
    EXPECT_EQ(text_at(b, 970, 6), "015400");
    EXPECT_EQ(le16(b, 982), 0xFFFF);
    EXPECT_EQ(le16(b, 1000), 2);
    EXPECT_EQ(le16(b, 1002), 0x0409);
    EXPECT_EQ(session_emulation(s), MODE_EMU_AVATAR);
    EXPECT_EQ(byte_at(b, 1004), 0x02);
}

TEST(RecordLayout, RunOptionsLayout)
{
    RUNOPTS r{};
    r.activity = 107;
    r.term_rows = 25;
    r.caller_rate = 19200;
    r.end_time = -1;
    strcpy(r.config_path, "C:\\VELNOR\\CONFIG.DAT");
    r.flags = OPTF_SINGLE_CALL | OPTF_HANDED_CALL;
    r.flags2 = OPTF2_HANDED_ARQ;
    const void* b = &r;
    EXPECT_EQ(le16(b, 0), 107);
    EXPECT_EQ(le16(b, 6), 25);
    EXPECT_EQ(le32(b, 8), 19200u);
    EXPECT_EQ(le32(b, 12), 0xFFFFFFFFu);
    // The path field takes 80 bytes from 16, which puts the flags at 96.
    EXPECT_EQ(text_at(b, 16, 80), "C:\\VELNOR\\CONFIG.DAT");
    EXPECT_EQ(le16(b, 96), 0x4080);
    EXPECT_EQ(byte_at(b, 98), 0x02);
}

TEST(RecordLayout, SysstatLayout)
{
    SYSSTAT s{};
    s.secs_today = 1;
    s.posts_today = 2;
    s.uploads_today = 3;
    s.downloads_today = 4;
    s.newusers_today = 5;
    s.calls_today = 6;
    s.stats_since = 7;
    s.hour_minutes[23] = 8;
    s.day_minutes[6] = 9;
    s.chat_avail = CHAT_FORCED_ON;
    const void* b = &s;
    EXPECT_EQ(le32(b, 0), 1u);
    EXPECT_EQ(le32(b, 4), 2u);
    EXPECT_EQ(le32(b, 8), 3u);
    EXPECT_EQ(le32(b, 12), 4u);
    EXPECT_EQ(le16(b, 16), 5);
    EXPECT_EQ(le16(b, 18), 6);
    EXPECT_EQ(le32(b, 20), 7u);
    // The last hour is at 24 + 92 = 116 and ends at 120, where the days begin. The last day is at
    // 120 + 24 = 144 and ends at 148, where chat_avail is.
    EXPECT_EQ(le32(b, 24 + 23 * 4), 8u);
    EXPECT_EQ(le32(b, 120 + 6 * 4), 9u);
    EXPECT_EQ(byte_at(b, 148), 2);
}

TEST(RecordLayout, PrevcallLayout)
{
    PREVCALL p{};
    strcpy(p.alias, "Who");
    p.node = 3;
    p.rate = PREVCALL_RATE_LOCAL;
    strcpy(p.city_state, "Town, ST");
    p.logon_time = 100;
    p.logoff_time = 200;
    const void* b = &p;
    EXPECT_EQ(text_at(b, 0, 36), "Who");
    EXPECT_EQ(le16(b, 36), 3);
    // The local rate is a marker with all 32 bits set, not a speed. It starts at 38, directly
    // behind the 16-bit node.
    EXPECT_EQ(le32(b, 38), 0xFFFFFFFFu);
    EXPECT_EQ(text_at(b, 42, 26), "Town, ST");
    EXPECT_EQ(le32(b, 68), 100u);
    EXPECT_EQ(le32(b, 72), 200u);
}
