// DOORSTAT: one record of doorstat.dat in the system directory, one a door
// name, back to back without a header.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are little-endian images of their files");

inline constexpr size_t DOORSTAT_SIZE = 44;
inline constexpr size_t DOOR_NAME_MAX = 31;  // characters of a name that count

#pragma pack(push, 1)

// offset  size  field
//    0    32    name       the door name, NUL-padded; byte 31 always 0
//   32     4    runs       i32 timed runs
//   36     4    seconds    i32 total seconds callers spent in the door
//   40     4    last_end   i32 time the last run ended
struct DOORSTAT {
    char name[32];
    int32_t runs;
    int32_t seconds;
    int32_t last_end;
};

#pragma pack(pop)

static_assert(sizeof(DOORSTAT) == DOORSTAT_SIZE);
static_assert(offsetof(DOORSTAT, name) == 0);
static_assert(offsetof(DOORSTAT, runs) == 32);
static_assert(offsetof(DOORSTAT, seconds) == 36);
static_assert(offsetof(DOORSTAT, last_end) == 40);
