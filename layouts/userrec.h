// USERREC: one record of the user file USERREC (record n at byte n * 534).
// USERIDX: one entry of userrec.idx; entry i describes user-file record i.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are little-endian images of their files");

inline constexpr size_t USERREC_SIZE = 534;
inline constexpr size_t USERIDX_SIZE = 10;

// USERREC.flags
inline constexpr uint16_t USERF_FEMALE = 0x0001;
inline constexpr uint16_t USERF_DELETED = 0x0002;  // kept until the user base is packed
inline constexpr uint16_t USERF_PAUSE = 0x0004;    // more prompt at the end of each screen
inline constexpr uint16_t USERF_ONE_KEY = 0x0008;
inline constexpr uint16_t USERF_ALERT = 0x0010;
inline constexpr uint16_t USERF_EXPERT = 0x0020;
inline constexpr uint16_t USERF_NO_KILL = 0x0040;
inline constexpr uint16_t USERF_HIDDEN = 0x0080;
inline constexpr uint16_t USERF_GUEST = 0x0100;  // never written back by save_user
inline constexpr uint16_t USERF_FULL_VIEWER = 0x0200;
inline constexpr uint16_t USERF_DO_NOT_DISTURB = 0x0400;

// Password storage. The clear-text `password` field is always left empty;
// the password lives as a salted Argon2id hash of its upper-cased text in
// the first 49 of the unused bytes at 462. pw_hash_version says how to read
// pw_salt and pw_hash: 0 = no password set, PW_HASH_ARGON2ID_V1 = Argon2id
// with the parameters the users module fixes for version 1, a 16-byte salt
// and a 32-byte hash.
inline constexpr uint8_t PW_HASH_NONE = 0;
inline constexpr uint8_t PW_HASH_ARGON2ID_V1 = 1;
inline constexpr size_t PW_SALT_BYTES = 16;
inline constexpr size_t PW_HASH_BYTES = 32;

#pragma pack(push, 1)

// offset  size  field
//    0    36    alias                 first index key
//   36    36    real_name             second index key
//   72    16    password              always empty: see pw_hash below
//   88    11    phone                 ten digits
//   99    41    street
//  140    21    city
//  161     3    state
//  164    11    zip
//  175     9    birthday              MMDDYYYY
//  184    72    comment
//  256    72    access_flags          flag n = bit (n-1)%8 of byte (n-1)/8
//  328     4    last_on               u32 time
//  332     4    first_on              u32 time
//  336     4    last_pw_change        u32 time
//  340     2    uploads               u16
//  342     2    downloads             u16
//  344     4    posts                 u32
//  348     1    online_sl             u8
//  349     1    actual_sl             u8
//  350     4    time_today            u32 seconds
//  354     2    calls_today           u16
//  356     2    reserved_356
//  358     4    calls                 u32
//  362     1    screen_lines          u8
//  363     1    editor                u8, 0 = line editor
//  364     4    sig_offset            u32
//  368     4    ann_offset            u32
//  372     4    resume_offset         u32
//  376     4    rsig_offset           u32
//  380     4    kb_down               u32
//  384     4    kb_up                 u32
//  388     4    kb_today              i32
//  392     1    protocol              u8, 0 = ask
//  393     3    reserved_393
//  396     4    money                 u32
//  400     4    net_credit            u32
//  404     4    time_bank             u32 minutes
//  408     2    user_number           u16, 0-based, shown + 1
//  410     2    reserved_410
//  412    40    vars                  the user's variable area
//  452     4    subscription_expiry   u32 time, 0x7FFFFFFF = none
//  456     2    last_msg_area         u16
//  458     2    last_file_area        u16
//  460     1    last_msg_group        u8
//  461     1    last_file_group       u8
//  462    70    reserved_462, carved as:
//    462   1      pw_hash_version     PW_HASH_*
//    463  16      pw_salt
//    479  32      pw_hash
//    511   2      pw_failures       u16, wrong passwords typed for this
//                                   account since its last logon
//    513  19      reserved_513
//  532     2    flags                 u16, USERF_*
struct USERREC {
    char alias[36];
    char real_name[36];
    char password[16];
    char phone[11];
    char street[41];
    char city[21];
    char state[3];
    char zip[11];
    char birthday[9];
    char comment[72];
    uint8_t access_flags[72];
    uint32_t last_on;
    uint32_t first_on;
    uint32_t last_pw_change;
    uint16_t uploads;
    uint16_t downloads;
    uint32_t posts;
    uint8_t online_sl;
    uint8_t actual_sl;
    uint32_t time_today;
    uint16_t calls_today;
    uint8_t reserved_356[2];
    uint32_t calls;
    uint8_t screen_lines;
    uint8_t editor;
    uint32_t sig_offset;
    uint32_t ann_offset;
    uint32_t resume_offset;
    uint32_t rsig_offset;
    uint32_t kb_down;
    uint32_t kb_up;
    int32_t kb_today;
    uint8_t protocol;
    uint8_t reserved_393[3];
    uint32_t money;
    uint32_t net_credit;
    uint32_t time_bank;
    uint16_t user_number;
    uint8_t reserved_410[2];
    uint8_t vars[40];
    uint32_t subscription_expiry;
    uint16_t last_msg_area;
    uint16_t last_file_area;
    uint8_t last_msg_group;
    uint8_t last_file_group;
    uint8_t pw_hash_version;
    uint8_t pw_salt[PW_SALT_BYTES];
    uint8_t pw_hash[PW_HASH_BYTES];
    uint16_t pw_failures;
    uint8_t reserved_513[19];
    uint16_t flags;
};

// offset  size  field
//    0     4    alias_crc    CRC-32 key of the upper-cased alias
//    4     4    name_crc     CRC-32 key of the upper-cased real name
//    8     2    user_number  copy of the record's user_number
struct USERIDX {
    uint32_t alias_crc;
    uint32_t name_crc;
    uint16_t user_number;
};

#pragma pack(pop)

inline constexpr uint32_t SUBSCRIPTION_NONE = 0x7FFFFFFF;

static_assert(sizeof(USERREC) == USERREC_SIZE);
static_assert(offsetof(USERREC, alias) == 0);
static_assert(offsetof(USERREC, real_name) == 36);
static_assert(offsetof(USERREC, password) == 72);
static_assert(offsetof(USERREC, phone) == 88);
static_assert(offsetof(USERREC, street) == 99);
static_assert(offsetof(USERREC, city) == 140);
static_assert(offsetof(USERREC, state) == 161);
static_assert(offsetof(USERREC, zip) == 164);
static_assert(offsetof(USERREC, birthday) == 175);
static_assert(offsetof(USERREC, comment) == 184);
static_assert(offsetof(USERREC, access_flags) == 256);
static_assert(offsetof(USERREC, last_on) == 328);
static_assert(offsetof(USERREC, first_on) == 332);
static_assert(offsetof(USERREC, last_pw_change) == 336);
static_assert(offsetof(USERREC, uploads) == 340);
static_assert(offsetof(USERREC, downloads) == 342);
static_assert(offsetof(USERREC, posts) == 344);
static_assert(offsetof(USERREC, online_sl) == 348);
static_assert(offsetof(USERREC, actual_sl) == 349);
static_assert(offsetof(USERREC, time_today) == 350);
static_assert(offsetof(USERREC, calls_today) == 354);
static_assert(offsetof(USERREC, reserved_356) == 356);
static_assert(offsetof(USERREC, calls) == 358);
static_assert(offsetof(USERREC, screen_lines) == 362);
static_assert(offsetof(USERREC, editor) == 363);
static_assert(offsetof(USERREC, sig_offset) == 364);
static_assert(offsetof(USERREC, ann_offset) == 368);
static_assert(offsetof(USERREC, resume_offset) == 372);
static_assert(offsetof(USERREC, rsig_offset) == 376);
static_assert(offsetof(USERREC, kb_down) == 380);
static_assert(offsetof(USERREC, kb_up) == 384);
static_assert(offsetof(USERREC, kb_today) == 388);
static_assert(offsetof(USERREC, protocol) == 392);
static_assert(offsetof(USERREC, reserved_393) == 393);
static_assert(offsetof(USERREC, money) == 396);
static_assert(offsetof(USERREC, net_credit) == 400);
static_assert(offsetof(USERREC, time_bank) == 404);
static_assert(offsetof(USERREC, user_number) == 408);
static_assert(offsetof(USERREC, reserved_410) == 410);
static_assert(offsetof(USERREC, vars) == 412);
static_assert(offsetof(USERREC, subscription_expiry) == 452);
static_assert(offsetof(USERREC, last_msg_area) == 456);
static_assert(offsetof(USERREC, last_file_area) == 458);
static_assert(offsetof(USERREC, last_msg_group) == 460);
static_assert(offsetof(USERREC, last_file_group) == 461);
static_assert(offsetof(USERREC, pw_hash_version) == 462);
static_assert(offsetof(USERREC, pw_salt) == 463);
static_assert(offsetof(USERREC, pw_hash) == 479);
static_assert(offsetof(USERREC, pw_failures) == 511);
static_assert(offsetof(USERREC, reserved_513) == 513);
static_assert(offsetof(USERREC, flags) == 532);

static_assert(sizeof(USERIDX) == USERIDX_SIZE);
static_assert(offsetof(USERIDX, alias_crc) == 0);
static_assert(offsetof(USERIDX, name_crc) == 4);
static_assert(offsetof(USERIDX, user_number) == 8);
