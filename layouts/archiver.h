// Archiver definitions of "archive.dat" (system directory): a little-endian
// u16 record count at offset 0, then `count` ARCHIVEREC records, record i at
// 2 + 512 * i.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian");

#pragma pack(push, 1)

// ARCHIVEREC, 512 bytes.
//   0 name char[51]          51 extension char[4]      55 unpack_cmd char[51]
// 106 pack_cmd char[51]     157 view_cmd char[51]     208 comment_cmd char[51]
// 259 test_cmd char[51]     310 success_code i16      312 sfx_offset i32
// 316 sfx_signature char[51] 367 comment char[51]     418 include_file char[51]
// 469 reserved[41]          510 flags u8              511 reserved u8
struct ARCHIVEREC {
    char name[51];
    char extension[4];
    char unpack_cmd[51];
    char pack_cmd[51];
    char view_cmd[51];
    char comment_cmd[51];
    char test_cmd[51];
    int16_t success_code;
    int32_t sfx_offset;
    char sfx_signature[51];
    char comment[51];
    char include_file[51];
    uint8_t reserved[41];
    uint8_t flags;
    uint8_t reserved2;
};

#pragma pack(pop)

static_assert(sizeof(ARCHIVEREC) == 512);
static_assert(offsetof(ARCHIVEREC, name) == 0);
static_assert(offsetof(ARCHIVEREC, extension) == 51);
static_assert(offsetof(ARCHIVEREC, unpack_cmd) == 55);
static_assert(offsetof(ARCHIVEREC, pack_cmd) == 106);
static_assert(offsetof(ARCHIVEREC, view_cmd) == 157);
static_assert(offsetof(ARCHIVEREC, comment_cmd) == 208);
static_assert(offsetof(ARCHIVEREC, test_cmd) == 259);
static_assert(offsetof(ARCHIVEREC, success_code) == 310);
static_assert(offsetof(ARCHIVEREC, sfx_offset) == 312);
static_assert(offsetof(ARCHIVEREC, sfx_signature) == 316);
static_assert(offsetof(ARCHIVEREC, comment) == 367);
static_assert(offsetof(ARCHIVEREC, include_file) == 418);
static_assert(offsetof(ARCHIVEREC, reserved) == 469);
static_assert(offsetof(ARCHIVEREC, flags) == 510);
static_assert(offsetof(ARCHIVEREC, reserved2) == 511);

// ARCHIVEREC.flags
constexpr uint8_t ARCHIVER_PACKS_SUBDIRS = 0x01;
constexpr uint8_t ARCHIVER_PREFERRED = 0x02;
constexpr uint8_t ARCHIVER_OFFSET_FROM_END = 0x04;

// Command kinds: a definition qualifies for a kind only when its field of
// that kind is not empty.
enum ARCCMD : int16_t {
    ARCCMD_VIEW = 0,     // view_cmd
    ARCCMD_UNPACK = 1,   // unpack_cmd
    ARCCMD_PACK = 2,     // pack_cmd
    ARCCMD_TEST = 3,     // test_cmd
    ARCCMD_COMMENT = 4,  // comment (the text, not comment_cmd)
};

constexpr size_t ARCHIVEREC_SIZE = sizeof(ARCHIVEREC);
