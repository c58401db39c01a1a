// The area indexes index.msg (message base directory) and index.fil (file
// base directory): one AREAIDX per existing area, sorted by area number,
// each area at most once, no header.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian");

#pragma pack(push, 1)

// AREAIDX, 114 bytes. Bytes 0..111 are a copy of the first 112 bytes of the
// area record (MSGAREA or FILEAREA, which agree there).
//   0 name char[31]   31 access_sacs char[77]   108 groups u8[4]   112 area i16 (0..999)
struct AREAIDX {
    char name[31];
    char access_sacs[77];
    uint8_t groups[4];
    int16_t area;
};

#pragma pack(pop)

static_assert(sizeof(AREAIDX) == 114);
static_assert(offsetof(AREAIDX, name) == 0);
static_assert(offsetof(AREAIDX, access_sacs) == 31);
static_assert(offsetof(AREAIDX, groups) == 108);
static_assert(offsetof(AREAIDX, area) == 112);

// The head of an area record copied into its entry.
inline constexpr size_t AREA_HEAD_SIZE = 112;
// Areas of one kind: numbers 0..AREA_NUMBER_MAX.
inline constexpr int AREA_COUNT = 1000;
inline constexpr int AREA_NUMBER_MAX = AREA_COUNT - 1;
