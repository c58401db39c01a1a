// The area groups groups.msg and groups.fil (system directory): group g
// (0..255) is the GROUPREC at g * 256; a full file holds all 256 (65,536
// bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// GROUPREC, 256 bytes.
//   0 name char[31] (empty: not defined)   31 sacs char[81] (empty: everybody)
// 112 reserved[144] (zero)
struct GROUPREC {
    char name[31];
    char sacs[81];
    uint8_t reserved[144];
};

#pragma pack(pop)

static_assert(sizeof(GROUPREC) == 256);
static_assert(offsetof(GROUPREC, name) == 0);
static_assert(offsetof(GROUPREC, sacs) == 31);
static_assert(offsetof(GROUPREC, reserved) == 112);

inline constexpr int GROUP_COUNT = 256;
