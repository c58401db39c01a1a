// PREVCALL: one record of prevcall.dat, the calls of the current day,
// appended at logoff and emptied by the day rollover.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are little-endian images of their files");

inline constexpr size_t PREVCALL_SIZE = 76;
inline constexpr int32_t PREVCALL_RATE_LOCAL = -1;

#pragma pack(push, 1)

// offset  size  field
//    0    36    alias         the caller's alias
//   36     2    node          u16, 0 on a single-node system
//   38     4    rate          i32 bps, -1 for a local call
//   42    26    city_state    "%s, %s" of city and state
//   68     4    logon_time    u32 time
//   72     4    logoff_time   u32 time
// Bytes after the terminator of a text field are zero.
struct PREVCALL {
    char alias[36];
    uint16_t node;
    int32_t rate;
    char city_state[26];
    uint32_t logon_time;
    uint32_t logoff_time;
};

#pragma pack(pop)

static_assert(sizeof(PREVCALL) == PREVCALL_SIZE);
static_assert(offsetof(PREVCALL, alias) == 0);
static_assert(offsetof(PREVCALL, node) == 36);
static_assert(offsetof(PREVCALL, rate) == 38);
static_assert(offsetof(PREVCALL, city_state) == 42);
static_assert(offsetof(PREVCALL, logon_time) == 68);
static_assert(offsetof(PREVCALL, logoff_time) == 72);
