// SESSION: the state of the current call. Its raw 1006-byte image is also
// RETURN.INF, the file handed to doors, so the layout is a file format.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "layouts/userrec.h"

static_assert(std::endian::native == std::endian::little, "records are little-endian images of their files");

inline constexpr size_t SESSION_SIZE = 1006;

inline constexpr uint16_t NO_USER_INDEX = 0xFFFF;    // record_index with no user
inline constexpr uint8_t CONNECT_CODE_NONE = 50;     // connect_code between calls
inline constexpr uint8_t CONNECT_CODE_MAX_ROW = 40;  // above this: no connect-table row
inline constexpr int32_t EVENT_TIME_NONE = -1;

// SESSION.mode
inline constexpr uint16_t MODE_CALLER_INPUT = 0x0001;   // keys read from the serial line
inline constexpr uint16_t MODE_CALLER_OUTPUT = 0x0002;  // output goes to the serial line
inline constexpr uint16_t MODE_EMULATION = 0x000C;      // two bits, MODE_EMU_* << 2
inline constexpr uint16_t MODE_RESERVED_0010 = 0x0010;  // never set, never tested
inline constexpr uint16_t MODE_KEEP_PAUSE_COLOR = 0x0020;
inline constexpr uint16_t MODE_NO_RATIO_CHECK = 0x0040;
inline constexpr uint16_t MODE_PAGED_SYSOP = 0x0080;
inline constexpr uint16_t MODE_SYSOP_NEXT = 0x0100;
inline constexpr uint16_t MODE_QUIT_AFTER_CALL = 0x0200;
inline constexpr uint16_t MODE_LOCAL = 0x0400;
inline constexpr uint16_t MODE_EVENT_DOWN = 0x0800;
inline constexpr uint16_t MODE_EVENT_DOWN_OFFHOOK = 0x1000;
inline constexpr uint16_t MODE_VOTED = 0x2000;
inline constexpr uint16_t MODE_POSTED = 0x4000;
inline constexpr uint16_t MODE_UPLOADED = 0x8000;

inline constexpr int MODE_EMULATION_SHIFT = 2;
inline constexpr uint16_t MODE_EMU_ASCII = 0;
inline constexpr uint16_t MODE_EMU_ANSI = 1;
inline constexpr uint16_t MODE_EMU_AVATAR = 2;

// SESSION.mode2
inline constexpr uint8_t MODE2_DOWNLOADED = 0x01;
inline constexpr uint8_t MODE2_ARQ = 0x02;  // error-correcting connection

#pragma pack(push, 1)

// offset  size  field
//    0     4    connect_rate     u32 bps; between calls CONFIG.baud_rate
//    4     1    logged_off       u8, 1 once the call is ending
//    5     1    connect_code     u8, connect-table row; above 40 none
//    6     4    logon_time       i32 time; 0 between calls
//   10     4    time_limit       u32 seconds allowed today
//   14   534    user             USERREC; first byte 0 = no user
//  548     2    record_index     u16; 0xFFFF = no user
//  550     6    reserved_550
//  556    20    menu_name
//  576    20    vars             C1..C20 / I1..I10 / 1..5
//  596    36    var_user
//  632     2    msg_area         u16
//  634     2    file_area        u16
//  636     1    msg_group        u8
//  637     1    file_group       u8
//  638     4    event_time       i32 time; -1 none
//  642   324    logon_sacs
//  966     4    user_flags       F1..F32, flag n = bit n-1
//  970     6    rip_version      first byte 0 = no RIP
//  976     2    file_ratio       u16
//  978     2    kb_ratio         u16
//  980     2    post_ratio       u16
//  982     2    kb_per_day       i16, -1 no limit
//  984     2    calls_per_day    i16
//  986     2    prv_post_limit   i16
//  988     2    pub_post_limit   i16
//  990     2    net_post_limit   i16
//  992     2    page_limit       i16
//  994     2    prv_posts        u16
//  996     2    pub_posts        u16
//  998     2    net_posts        u16
// 1000     2    pages            u16
// 1002     2    mode             u16, MODE_*
// 1004     1    mode2            u8, MODE2_*
// 1005     1    reserved_1005
struct SESSION {
    uint32_t connect_rate;
    uint8_t logged_off;
    uint8_t connect_code;
    int32_t logon_time;
    uint32_t time_limit;
    USERREC user;
    uint16_t record_index;
    uint8_t reserved_550[6];
    char menu_name[20];
    uint8_t vars[20];
    char var_user[36];
    uint16_t msg_area;
    uint16_t file_area;
    uint8_t msg_group;
    uint8_t file_group;
    int32_t event_time;
    char logon_sacs[324];
    uint8_t user_flags[4];
    char rip_version[6];
    uint16_t file_ratio;
    uint16_t kb_ratio;
    uint16_t post_ratio;
    int16_t kb_per_day;
    int16_t calls_per_day;
    int16_t prv_post_limit;
    int16_t pub_post_limit;
    int16_t net_post_limit;
    int16_t page_limit;
    uint16_t prv_posts;
    uint16_t pub_posts;
    uint16_t net_posts;
    uint16_t pages;
    uint16_t mode;
    uint8_t mode2;
    uint8_t reserved_1005;
};

#pragma pack(pop)

static_assert(sizeof(SESSION) == SESSION_SIZE);
static_assert(offsetof(SESSION, connect_rate) == 0);
static_assert(offsetof(SESSION, logged_off) == 4);
static_assert(offsetof(SESSION, connect_code) == 5);
static_assert(offsetof(SESSION, logon_time) == 6);
static_assert(offsetof(SESSION, time_limit) == 10);
static_assert(offsetof(SESSION, user) == 14);
static_assert(offsetof(SESSION, record_index) == 548);
static_assert(offsetof(SESSION, reserved_550) == 550);
static_assert(offsetof(SESSION, menu_name) == 556);
static_assert(offsetof(SESSION, vars) == 576);
static_assert(offsetof(SESSION, var_user) == 596);
static_assert(offsetof(SESSION, msg_area) == 632);
static_assert(offsetof(SESSION, file_area) == 634);
static_assert(offsetof(SESSION, msg_group) == 636);
static_assert(offsetof(SESSION, file_group) == 637);
static_assert(offsetof(SESSION, event_time) == 638);
static_assert(offsetof(SESSION, logon_sacs) == 642);
static_assert(offsetof(SESSION, user_flags) == 966);
static_assert(offsetof(SESSION, rip_version) == 970);
static_assert(offsetof(SESSION, file_ratio) == 976);
static_assert(offsetof(SESSION, kb_ratio) == 978);
static_assert(offsetof(SESSION, post_ratio) == 980);
static_assert(offsetof(SESSION, kb_per_day) == 982);
static_assert(offsetof(SESSION, calls_per_day) == 984);
static_assert(offsetof(SESSION, prv_post_limit) == 986);
static_assert(offsetof(SESSION, pub_post_limit) == 988);
static_assert(offsetof(SESSION, net_post_limit) == 990);
static_assert(offsetof(SESSION, page_limit) == 992);
static_assert(offsetof(SESSION, prv_posts) == 994);
static_assert(offsetof(SESSION, pub_posts) == 996);
static_assert(offsetof(SESSION, net_posts) == 998);
static_assert(offsetof(SESSION, pages) == 1000);
static_assert(offsetof(SESSION, mode) == 1002);
static_assert(offsetof(SESSION, mode2) == 1004);
static_assert(offsetof(SESSION, reserved_1005) == 1005);

// The terminal language of the caller: 0 plain text, 1 ANSI, 2 Avatar.
inline uint16_t session_emulation(const SESSION& s)
{
    return static_cast<uint16_t>((s.mode & MODE_EMULATION) >> MODE_EMULATION_SHIFT);
}

inline void set_session_emulation(SESSION& s, uint16_t emu)
{
    s.mode = static_cast<uint16_t>((s.mode & ~MODE_EMULATION) | ((emu << MODE_EMULATION_SHIFT) & MODE_EMULATION));
}
