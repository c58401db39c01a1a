// events.dat of the system directory: a u16 count, then that many EVENTREC
// records; record i lies at EVENTS_HEADER_SIZE + EVENTREC_SIZE * i.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are little-endian images of their files");

inline constexpr size_t EVENTS_HEADER_SIZE = 2;
inline constexpr size_t EVENTREC_SIZE = 168;
inline constexpr size_t EVENT_NAME_MAX = 68;
inline constexpr size_t EVENT_RUN_MAX = 80;

// type: what the event does.
inline constexpr uint8_t EVENT_MAINTENANCE = 0;  // packs (switches /NM /NS /NE in run)
inline constexpr uint8_t EVENT_EXIT = 1;         // leaves the program; run starts with the errorlevel
inline constexpr uint8_t EVENT_PROGRAM = 2;      // run is a command line
inline constexpr uint8_t EVENT_MENU = 3;         // run is a menu command number, a blank, its data
inline constexpr uint8_t EVENT_LOGON = 4;        // run is "HH:MM condition": a logon window
inline constexpr uint8_t EVENT_TYPE_COUNT = 5;

// when: what `on` means.
inline constexpr uint8_t EVENT_WEEKLY = 0;       // bit d = weekday d, 0 Sunday .. 6 Saturday
inline constexpr uint8_t EVENT_MONTHLY = 1;      // day of month 1..31
inline constexpr uint8_t EVENT_YEARLY = 2;       // month * 100 + day
inline constexpr uint8_t EVENT_AT_LOGOFF = 3;    // EVENT_ON_*
inline constexpr uint8_t EVENT_ECHO_POSTED = 4;  // message area group 0..255, 256 any
inline constexpr uint8_t EVENT_INT_ECHO_POSTED = 5;
inline constexpr uint8_t EVENT_EVERY_X_DAYS = 6;  // x, 1..366
inline constexpr uint8_t EVENT_WHEN_COUNT = 7;

// Conditions of an at-logoff event.
inline constexpr uint32_t EVENT_ON_ALWAYS = 0;
inline constexpr uint32_t EVENT_ON_POSTED = 1;
inline constexpr uint32_t EVENT_ON_UPLOADED = 2;
inline constexpr uint32_t EVENT_ON_DOWNLOADED = 3;
inline constexpr uint32_t EVENT_ON_VOTED = 4;

inline constexpr uint32_t EVENT_WEEKDAYS = 0x7F;
inline constexpr uint32_t EVENT_ANY_GROUP = 256;

inline constexpr uint8_t EVENTF_FORCED = 0x01;  // may interrupt a call
inline constexpr uint8_t EVENTF_ACTIVE = 0x02;
inline constexpr uint8_t EVENTF_OFFHOOK = 0x04;   // the modem is off hook while it runs
inline constexpr uint8_t EVENTF_DOWN = 0x08;      // the other nodes go down while it runs
inline constexpr uint8_t EVENTF_DOWN_NOW = 0x10;  // set in the file while a down event runs

#pragma pack(push, 1)

// offset  size  field
//    0    69    name       up to 68 characters
//   69    81    run        up to 80 characters; its meaning by type
//  150     2    node       u16 node the event belongs to; 0 any node
//  152     4    on         u32 by when (see EVENT_WEEKLY ...)
//  156     1    type       u8 EVENT_MAINTENANCE ...
//  157     1    when       u8 EVENT_WEEKLY ...
//  158     2    hour       u16 0..23 (a logon window's start)
//  160     2    minute     u16 0..59
//  162     4    last_run   u32 seconds since 1970 of the last run; 0 never
//  166     1    flags      u8 EVENTF_*
//  167     1    reserved   while EVENTF_DOWN_NOW is set: the node (low byte of
//                          its number) that runs the event; else 0
struct EVENTREC {
    char name[69];
    char run[81];
    uint16_t node;
    uint32_t on;
    uint8_t type;
    uint8_t when;
    uint16_t hour;
    uint16_t minute;
    uint32_t last_run;
    uint8_t flags;
    uint8_t reserved;
};

#pragma pack(pop)

static_assert(sizeof(EVENTREC) == EVENTREC_SIZE);
static_assert(offsetof(EVENTREC, name) == 0);
static_assert(offsetof(EVENTREC, run) == 69);
static_assert(offsetof(EVENTREC, node) == 150);
static_assert(offsetof(EVENTREC, on) == 152);
static_assert(offsetof(EVENTREC, type) == 156);
static_assert(offsetof(EVENTREC, when) == 157);
static_assert(offsetof(EVENTREC, hour) == 158);
static_assert(offsetof(EVENTREC, minute) == 160);
static_assert(offsetof(EVENTREC, last_run) == 162);
static_assert(offsetof(EVENTREC, flags) == 166);
static_assert(offsetof(EVENTREC, reserved) == 167);
