// File base records: the file area record at the head of "%d.inf" and the
// file list entry of "%d.lst" (both in the file base directory).
//
// "%d.inf": one FILEAREA at offset 0, then extended description blocks
// (lines ended by LF, one more LF, a NUL), each addressed only by the
// `ext_desc_offset` of its entry and never rewritten in place.
// "%d.lst": FILEENTRY records, entry k (from 1) at (k - 1) * 256.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian");

#pragma pack(push, 1)

// FILEAREA, 632 bytes. The first 112 bytes have the layout of the head of
// the area index entry (name, Access SACS, four groups).
//   0 name char[31]            31 access_sacs char[77]   108 groups u8[4]
// 112 upload_path char[64]    176 upload_sacs char[52]   228 down_unval_sacs char[52]
// 280 sponsor_sacs char[52]   332 view_unval_sacs char[52]
// 384 free_file_sacs char[52] 436 add_pw_sacs char[52]
// 488 cost_base i16           490 comp_ratio i16         492 commission i16
// 494 upload_time_mod float   498 default_ext char[4]    502 flags u8
// 503 reserved[129]
struct FILEAREA {
    char name[31];
    char access_sacs[77];
    uint8_t groups[4];
    char upload_path[64];
    char upload_sacs[52];
    char down_unval_sacs[52];
    char sponsor_sacs[52];
    char view_unval_sacs[52];
    char free_file_sacs[52];
    char add_pw_sacs[52];
    int16_t cost_base;
    int16_t comp_ratio;
    int16_t commission;
    float upload_time_mod;
    char default_ext[4];
    uint8_t flags;
    uint8_t reserved[129];
};

#pragma pack(pop)

static_assert(sizeof(float) == 4, "upload_time_mod is an IEEE single");
static_assert(sizeof(FILEAREA) == 632);
static_assert(offsetof(FILEAREA, name) == 0);
static_assert(offsetof(FILEAREA, access_sacs) == 31);
static_assert(offsetof(FILEAREA, groups) == 108);
static_assert(offsetof(FILEAREA, upload_path) == 112);
static_assert(offsetof(FILEAREA, upload_sacs) == 176);
static_assert(offsetof(FILEAREA, down_unval_sacs) == 228);
static_assert(offsetof(FILEAREA, sponsor_sacs) == 280);
static_assert(offsetof(FILEAREA, view_unval_sacs) == 332);
static_assert(offsetof(FILEAREA, free_file_sacs) == 384);
static_assert(offsetof(FILEAREA, add_pw_sacs) == 436);
static_assert(offsetof(FILEAREA, cost_base) == 488);
static_assert(offsetof(FILEAREA, comp_ratio) == 490);
static_assert(offsetof(FILEAREA, commission) == 492);
static_assert(offsetof(FILEAREA, upload_time_mod) == 494);
static_assert(offsetof(FILEAREA, default_ext) == 498);
static_assert(offsetof(FILEAREA, flags) == 502);
static_assert(offsetof(FILEAREA, reserved) == 503);

// FILEAREA.flags
constexpr uint8_t FILEAREA_HIDE_OFFLINE = 0x01;
constexpr uint8_t FILEAREA_AUTO_COST = 0x02;
constexpr uint8_t FILEAREA_AUTO_VALIDATE = 0x04;
constexpr uint8_t FILEAREA_USER_COST = 0x08;
constexpr uint8_t FILEAREA_CD_ROM = 0x10;
constexpr uint8_t FILEAREA_NO_ARCHIVE_TEST = 0x20;

#pragma pack(push, 1)

// FILEENTRY, 256 bytes.
//   0 path char[81]          81 description char[81]   162 cost u16
// 164 password char[18]     182 upload_date i32        186 file_date i32
// 190 size i32 (-1 offline) 194 uploader char[36]      230 downloads u32
// 234 ext_desc_offset i32 (-1 none)                    238 reserved[16]
// 254 flags u8              255 reserved u8
struct FILEENTRY {
    char path[81];
    char description[81];
    uint16_t cost;
    char password[18];
    int32_t upload_date;
    int32_t file_date;
    int32_t size;
    char uploader[36];
    uint32_t downloads;
    int32_t ext_desc_offset;
    uint8_t reserved[16];
    uint8_t flags;
    uint8_t reserved2;
};

#pragma pack(pop)

static_assert(sizeof(FILEENTRY) == 256);
static_assert(offsetof(FILEENTRY, path) == 0);
static_assert(offsetof(FILEENTRY, description) == 81);
static_assert(offsetof(FILEENTRY, cost) == 162);
static_assert(offsetof(FILEENTRY, password) == 164);
static_assert(offsetof(FILEENTRY, upload_date) == 182);
static_assert(offsetof(FILEENTRY, file_date) == 186);
static_assert(offsetof(FILEENTRY, size) == 190);
static_assert(offsetof(FILEENTRY, uploader) == 194);
static_assert(offsetof(FILEENTRY, downloads) == 230);
static_assert(offsetof(FILEENTRY, ext_desc_offset) == 234);
static_assert(offsetof(FILEENTRY, reserved) == 238);
static_assert(offsetof(FILEENTRY, flags) == 254);
static_assert(offsetof(FILEENTRY, reserved2) == 255);

// FILEENTRY.flags
constexpr uint8_t FILEENTRY_VALID = 0x01;
constexpr uint8_t FILEENTRY_USE_FILE_DATE = 0x02;
constexpr uint8_t FILEENTRY_STATUS_MASK = 0x1C;  // bits 2-4
constexpr int FILEENTRY_STATUS_SHIFT = 2;
constexpr uint8_t FILEENTRY_FREE = 0x20;

// FILEENTRY status values (bits 2-4 of flags).
constexpr uint8_t FSTATUS_DONE = 0;
constexpr uint8_t FSTATUS_UNTESTED = 1;
constexpr uint8_t FSTATUS_TEST_FAILED = 2;
constexpr uint8_t FSTATUS_TESTED_GOOD = 3;
constexpr uint8_t FSTATUS_PROCESS_FAILED = 4;
constexpr uint8_t FSTATUS_VIRUS = 5;

constexpr size_t FILEAREA_SIZE = sizeof(FILEAREA);
constexpr size_t FILEENTRY_SIZE = sizeof(FILEENTRY);
