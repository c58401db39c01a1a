// SYSSTAT: the node's running statistics, the exact image of sysstat.dat
// (one file per node, named through make_node_path).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are little-endian images of their files");

inline constexpr size_t SYSSTAT_SIZE = 150;
// The day rollover zeroes exactly bytes 0..19, today's counters.
inline constexpr size_t SYSSTAT_TODAY_BYTES = 20;

// SYSSTAT.chat_avail, bits 0-1
inline constexpr uint8_t CHAT_AVAIL_MASK = 0x03;
inline constexpr uint8_t CHAT_BY_HOURS = 0;
inline constexpr uint8_t CHAT_FORCED_OFF = 1;
inline constexpr uint8_t CHAT_FORCED_ON = 2;

#pragma pack(push, 1)

// offset  size  field
//    0     4    secs_today        u32 seconds of calls today
//    4     4    posts_today       u32
//    8     4    uploads_today     u32
//   12     4    downloads_today   u32
//   16     2    newusers_today    u16
//   18     2    calls_today       u16
//   20     4    stats_since       i32 time the statistics began
//   24    96    hour_minutes      24 x u32, minutes per hour of day
//  120    28    day_minutes       7 x u32, minutes per weekday, 0 = Sunday
//  148     1    chat_avail        u8, CHAT_* in bits 0-1
//  149     1    reserved_149
struct SYSSTAT {
    uint32_t secs_today;
    uint32_t posts_today;
    uint32_t uploads_today;
    uint32_t downloads_today;
    uint16_t newusers_today;
    uint16_t calls_today;
    int32_t stats_since;
    uint32_t hour_minutes[24];
    uint32_t day_minutes[7];
    uint8_t chat_avail;
    uint8_t reserved_149;
};

#pragma pack(pop)

static_assert(sizeof(SYSSTAT) == SYSSTAT_SIZE);
static_assert(offsetof(SYSSTAT, secs_today) == 0);
static_assert(offsetof(SYSSTAT, posts_today) == 4);
static_assert(offsetof(SYSSTAT, uploads_today) == 8);
static_assert(offsetof(SYSSTAT, downloads_today) == 12);
static_assert(offsetof(SYSSTAT, newusers_today) == 16);
static_assert(offsetof(SYSSTAT, calls_today) == 18);
static_assert(offsetof(SYSSTAT, stats_since) == SYSSTAT_TODAY_BYTES);
static_assert(offsetof(SYSSTAT, hour_minutes) == 24);
static_assert(offsetof(SYSSTAT, day_minutes) == 120);
static_assert(offsetof(SYSSTAT, chat_avail) == 148);
static_assert(offsetof(SYSSTAT, reserved_149) == 149);
