// Message base records: the files of one message area ("%d.idx" with the
// area record and the headers, "%d.dta" with the texts), the last-read
// records "%d.lr", the export list echoinfo.dat and the names of the
// attachment directories. All of them live in the message base directory
// except the attachment directories (below the File Attach Directory).
//
// "%d.idx": one MSGAREA at offset 0, then MSGHDR records in the order the
// messages were added; header k (from 1) at 960 + (k - 1) * 296. Numbers
// rise strictly along the file.
// "%d.dta": texts back to back, each lines ended by LF and one NUL; a colour
// code is the byte 10h and an attribute byte, which is never an end.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian");

#pragma pack(push, 1)

// FTNADDR, 8 bytes: 0 zone, 2 net, 4 node, 6 point (0 = not a point).
struct FTNADDR {
    int16_t zone;
    int16_t net;
    int16_t node;
    int16_t point;
};

// MSGAREA, 960 bytes. The first 112 bytes are the head of the area index
// entry (name, Access SACS, four groups).
//   0 name char[31]              31 access_sacs char[77]     108 groups u8[4]
// 112 anon1_name char[36]       148 anon2_name char[36]      184 sponsor_alias char[36]
// 220 to_sponsor char[36]       256 sponsor_sacs char[52]    308 post_sacs char[52]
// 360 anon_sacs char[52]        412 copy_sacs char[52]       464 private_sacs char[52]
// 516 read_private_sacs [52]    568 view_anon_sacs char[52]  620 attach_sacs char[52]
// 672 crash_sacs char[52]       724 invalid_sacs char[52]    776 origin_line char[52]
// 828 msg_path char[64]         892 max_age u16 (days)       894 max_msgs u16
// 896 delete_received u16 (days) 898 msg_count u16           900 last_number u16
// 902 announce_number u16       904 origin_addr FTNADDR      912 post_credit u16
// 914 reply_area i16 (-1 none)  916 reserved[40]             956 flags u16
// 958 text_flags u8             959 reserved u8
struct MSGAREA {
    char name[31];
    char access_sacs[77];
    uint8_t groups[4];
    char anon1_name[36];
    char anon2_name[36];
    char sponsor_alias[36];
    char to_sponsor[36];
    char sponsor_sacs[52];
    char post_sacs[52];
    char anon_sacs[52];
    char copy_sacs[52];
    char private_sacs[52];
    char read_private_sacs[52];
    char view_anon_sacs[52];
    char attach_sacs[52];
    char crash_sacs[52];
    char invalid_sacs[52];
    char origin_line[52];
    char msg_path[64];
    uint16_t max_age;
    uint16_t max_msgs;
    uint16_t delete_received;
    uint16_t msg_count;
    uint16_t last_number;
    uint16_t announce_number;
    FTNADDR origin_addr;
    uint16_t post_credit;
    int16_t reply_area;
    uint8_t reserved[40];
    uint16_t flags;
    uint8_t text_flags;
    uint8_t reserved2;
};

// MSGHDR, 296 bytes.
//   0 subject char[72]     72 from char[36]        108 from_real char[36]
// 144 to char[36]         180 to_real char[36]     216 date i32 (seconds since 1970)
// 220 orig_addr FTNADDR   228 dest_addr FTNADDR    236 text_offset i32 (in "%d.dta")
// 240 number u16          242 next_reply u16       244 reply_to u16
// 246 first_reply u16     248 cost u16             250 attr u16 (FTS-0001 bits)
// 252 net_flags u16       254 reserved[40]         294 status u8   295 reserved u8
struct MSGHDR {
    char subject[72];
    char from[36];
    char from_real[36];
    char to[36];
    char to_real[36];
    int32_t date;
    FTNADDR orig_addr;
    FTNADDR dest_addr;
    int32_t text_offset;
    uint16_t number;
    uint16_t next_reply;
    uint16_t reply_to;
    uint16_t first_reply;
    uint16_t cost;
    uint16_t attr;
    uint16_t net_flags;
    uint8_t reserved[40];
    uint8_t status;
    uint8_t reserved2;
};

// LASTREAD, 3 bytes: the record of user number u at u * 3 of "%d.lr".
//   0 last_read u16 (0 = nothing read)   2 flags u8
struct LASTREAD {
    uint16_t last_read;
    uint8_t flags;
};

// ECHOINFO, 4 bytes: one entry of echoinfo.dat (a plain array).
//   0 area i16 (+0x400: handled by the stored-message export)
//   2 number u16 (0: handled, dropped at the next compaction)
struct ECHOINFO {
    int16_t area;
    uint16_t number;
};

#pragma pack(pop)

static_assert(sizeof(FTNADDR) == 8);
static_assert(offsetof(FTNADDR, zone) == 0);
static_assert(offsetof(FTNADDR, net) == 2);
static_assert(offsetof(FTNADDR, node) == 4);
static_assert(offsetof(FTNADDR, point) == 6);

static_assert(sizeof(MSGAREA) == 960);
static_assert(offsetof(MSGAREA, name) == 0);
static_assert(offsetof(MSGAREA, access_sacs) == 31);
static_assert(offsetof(MSGAREA, groups) == 108);
static_assert(offsetof(MSGAREA, anon1_name) == 112);
static_assert(offsetof(MSGAREA, anon2_name) == 148);
static_assert(offsetof(MSGAREA, sponsor_alias) == 184);
static_assert(offsetof(MSGAREA, to_sponsor) == 220);
static_assert(offsetof(MSGAREA, sponsor_sacs) == 256);
static_assert(offsetof(MSGAREA, post_sacs) == 308);
static_assert(offsetof(MSGAREA, anon_sacs) == 360);
static_assert(offsetof(MSGAREA, copy_sacs) == 412);
static_assert(offsetof(MSGAREA, private_sacs) == 464);
static_assert(offsetof(MSGAREA, read_private_sacs) == 516);
static_assert(offsetof(MSGAREA, view_anon_sacs) == 568);
static_assert(offsetof(MSGAREA, attach_sacs) == 620);
static_assert(offsetof(MSGAREA, crash_sacs) == 672);
static_assert(offsetof(MSGAREA, invalid_sacs) == 724);
static_assert(offsetof(MSGAREA, origin_line) == 776);
static_assert(offsetof(MSGAREA, msg_path) == 828);
static_assert(offsetof(MSGAREA, max_age) == 892);
static_assert(offsetof(MSGAREA, max_msgs) == 894);
static_assert(offsetof(MSGAREA, delete_received) == 896);
static_assert(offsetof(MSGAREA, msg_count) == 898);
static_assert(offsetof(MSGAREA, last_number) == 900);
static_assert(offsetof(MSGAREA, announce_number) == 902);
static_assert(offsetof(MSGAREA, origin_addr) == 904);
static_assert(offsetof(MSGAREA, post_credit) == 912);
static_assert(offsetof(MSGAREA, reply_area) == 914);
static_assert(offsetof(MSGAREA, reserved) == 916);
static_assert(offsetof(MSGAREA, flags) == 956);
static_assert(offsetof(MSGAREA, text_flags) == 958);
static_assert(offsetof(MSGAREA, reserved2) == 959);

static_assert(sizeof(MSGHDR) == 296);
static_assert(offsetof(MSGHDR, subject) == 0);
static_assert(offsetof(MSGHDR, from) == 72);
static_assert(offsetof(MSGHDR, from_real) == 108);
static_assert(offsetof(MSGHDR, to) == 144);
static_assert(offsetof(MSGHDR, to_real) == 180);
static_assert(offsetof(MSGHDR, date) == 216);
static_assert(offsetof(MSGHDR, orig_addr) == 220);
static_assert(offsetof(MSGHDR, dest_addr) == 228);
static_assert(offsetof(MSGHDR, text_offset) == 236);
static_assert(offsetof(MSGHDR, number) == 240);
static_assert(offsetof(MSGHDR, next_reply) == 242);
static_assert(offsetof(MSGHDR, reply_to) == 244);
static_assert(offsetof(MSGHDR, first_reply) == 246);
static_assert(offsetof(MSGHDR, cost) == 248);
static_assert(offsetof(MSGHDR, attr) == 250);
static_assert(offsetof(MSGHDR, net_flags) == 252);
static_assert(offsetof(MSGHDR, reserved) == 254);
static_assert(offsetof(MSGHDR, status) == 294);
static_assert(offsetof(MSGHDR, reserved2) == 295);

static_assert(sizeof(LASTREAD) == 3);
static_assert(offsetof(LASTREAD, last_read) == 0);
static_assert(offsetof(LASTREAD, flags) == 2);

static_assert(sizeof(ECHOINFO) == 4);
static_assert(offsetof(ECHOINFO, area) == 0);
static_assert(offsetof(ECHOINFO, number) == 2);

// Where the headers start in "%d.idx".
inline constexpr long MSGHDR_FIRST_OFFSET = sizeof(MSGAREA);

// MSGAREA.flags
inline constexpr uint16_t MSGAREA_ANON_TYPE_MASK = 0x0007;  // bits 0-2
inline constexpr uint16_t MSGAREA_ECHO_TYPE_MASK = 0x0018;  // bits 3-4
inline constexpr int MSGAREA_ECHO_TYPE_SHIFT = 3;
inline constexpr uint16_t MSGAREA_PRIVACY_MASK = 0x0060;  // bits 5-6
inline constexpr int MSGAREA_PRIVACY_SHIFT = 5;
inline constexpr uint16_t MSGAREA_REAL_NAMES = 0x0080;
inline constexpr uint16_t MSGAREA_ATTACH_CRASH = 0x0100;
inline constexpr uint16_t MSGAREA_REPLY_TO_ALL = 0x0200;
inline constexpr uint16_t MSGAREA_AUTO_KILL_SENT_MASK = 0x0C00;  // bits 10-11
inline constexpr int MSGAREA_AUTO_KILL_SENT_SHIFT = 10;

// anon_type values
inline constexpr uint16_t ANON_NONE = 0;
inline constexpr uint16_t ANON_1 = 1;
inline constexpr uint16_t ANON_1_2 = 2;
inline constexpr uint16_t ANON_ALIAS = 3;
inline constexpr uint16_t ANON_FORCED = 4;
inline constexpr uint16_t ANON_FORCED_ALIAS = 5;

// echo_type values
inline constexpr uint16_t AREA_LOCAL = 0;
inline constexpr uint16_t AREA_ECHOMAIL = 1;
inline constexpr uint16_t AREA_NETMAIL = 2;
inline constexpr uint16_t AREA_NONFIDO = 3;

// privacy values
inline constexpr uint16_t PRIV_ANY = 0;
inline constexpr uint16_t PRIV_PUBLIC = 1;
inline constexpr uint16_t PRIV_PRIVATE = 2;
inline constexpr uint16_t PRIV_TO_ALL = 3;

inline uint16_t msg_area_echo_type(const MSGAREA& a)
{
    return static_cast<uint16_t>((a.flags & MSGAREA_ECHO_TYPE_MASK) >> MSGAREA_ECHO_TYPE_SHIFT);
}

// MSGAREA.text_flags
inline constexpr uint8_t MSGAREA_STRIP_HIBITS_MASK = 0x03;
inline constexpr uint8_t MSGAREA_STRIP_LOBITS = 0x04;
inline constexpr uint8_t MSGAREA_CONVERT_ANSI = 0x08;
inline constexpr uint8_t MSGAREA_STRIP_COLOR_MASK = 0x30;

// MSGHDR.attr (FTS-0001)
inline constexpr uint16_t MSGATTR_PRIVATE = 0x0001;
inline constexpr uint16_t MSGATTR_CRASH = 0x0002;
inline constexpr uint16_t MSGATTR_RECEIVED = 0x0004;
inline constexpr uint16_t MSGATTR_SENT = 0x0008;
inline constexpr uint16_t MSGATTR_FILE_ATTACHED = 0x0010;
inline constexpr uint16_t MSGATTR_IN_TRANSIT = 0x0020;
inline constexpr uint16_t MSGATTR_ORPHAN = 0x0040;
inline constexpr uint16_t MSGATTR_KILL_SENT = 0x0080;
inline constexpr uint16_t MSGATTR_LOCAL = 0x0100;
inline constexpr uint16_t MSGATTR_HOLD = 0x0200;
inline constexpr uint16_t MSGATTR_FILE_REQUEST = 0x0800;
inline constexpr uint16_t MSGATTR_RETURN_RECEIPT_REQUEST = 0x1000;
inline constexpr uint16_t MSGATTR_IS_RETURN_RECEIPT = 0x2000;
inline constexpr uint16_t MSGATTR_AUDIT_REQUEST = 0x4000;
inline constexpr uint16_t MSGATTR_FILE_UPDATE_REQUEST = 0x8000;

// MSGHDR.net_flags (the FLAGS kludge of netmail)
inline constexpr uint16_t MSGNET_DIR = 0x0001;
inline constexpr uint16_t MSGNET_IMM = 0x0002;
inline constexpr uint16_t MSGNET_KFS = 0x0004;
inline constexpr uint16_t MSGNET_TFS = 0x0008;

// MSGHDR.status
inline constexpr uint8_t MSGSTATUS_DELETED = 0x01;
inline constexpr uint8_t MSGSTATUS_KEEP = 0x02;
inline constexpr uint8_t MSGSTATUS_UNVALIDATED = 0x04;

// LASTREAD.flags
inline constexpr uint8_t LASTREAD_SKIP_COMBINED = 0x01;

// ECHOINFO.area: the mark of an entry the stored-message export handled.
inline constexpr int16_t ECHOINFO_EXPORTED = 0x400;

// Text bytes of MSGTEXT.
inline constexpr char MSGTEXT_COLOR = 0x10;  // followed by one attribute byte
inline constexpr char MSGTEXT_KLUDGE = 0x01;

// ATTACHDIR: directory names directly below the File Attach Directory, in
// lower-case hexadecimal.
inline constexpr const char* ATTACHDIR_MESSAGE_FORMAT = "%04x%04x";    // area, number
inline constexpr const char* ATTACHDIR_COMPOSE_FORMAT = "%04x%x.tmp";  // area, node
inline constexpr const char* ATTACHDIR_AREA_FORMAT = "%04x*";          // area
