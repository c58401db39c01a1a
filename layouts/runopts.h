// RUNOPTS: the options of one run of VLNR, built from the command line and
// VLNRRUN at start-up. It lives in memory only; it is never written to a file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "records are little-endian images of their layouts");

inline constexpr size_t RUNOPTS_SIZE = 100;
inline constexpr int32_t END_TIME_NONE = -1;

// RUNOPTS.flags
inline constexpr uint16_t OPTF_REDRAW_INPUT = 0x0001;   // pending input line must be shown again
inline constexpr uint16_t OPTF_USER_BORROWED = 0x0002;  // SESSION.user lent out as a read buffer
inline constexpr uint16_t OPTF_NO_MAILER = 0x0004;      // NOMAILER (also set from mailer.ctl)
inline constexpr uint16_t OPTF_INIT = 0x0008;           // /INIT\ (installation run)
inline constexpr uint16_t OPTF_NO_CHECK = 0x0010;       // NOCHECK
inline constexpr uint16_t OPTF_NO_MODEM = 0x0020;       // -K
inline constexpr uint16_t OPTF_LOCAL_LOGON = 0x0040;    // -L
inline constexpr uint16_t OPTF_HANDED_CALL = 0x0080;    // -B
inline constexpr uint16_t OPTF_CLEANUP = 0x0100;        // CLEANUP
inline constexpr uint16_t OPTF_CONFIG = 0x0200;         // CONFIG
inline constexpr uint16_t OPTF_STACK = 0x0400;          // STACK
inline constexpr uint16_t OPTF_NO_EMS = 0x0800;         // NOEMS
inline constexpr uint16_t OPTF_NO_XMS = 0x1000;         // NOXMS
inline constexpr uint16_t OPTF_NO_GFX = 0x2000;         // NOGFX
inline constexpr uint16_t OPTF_SINGLE_CALL = 0x4000;    // end the run after one call
inline constexpr uint16_t OPTF_IMPORT = 0x8000;         // IMPORT

// RUNOPTS.flags2
inline constexpr uint8_t OPTF2_DISPUSR = 0x01;       // DISPUSR
inline constexpr uint8_t OPTF2_HANDED_ARQ = 0x02;    // -A
inline constexpr uint8_t OPTF2_EVENTS = 0x04;        // EVENTS
inline constexpr uint8_t OPTF2_KEEP_QUEUE = 0x08;    // -D
inline constexpr uint8_t OPTF2_LIST_STOPPED = 0x10;  // a key stopped a listing

#pragma pack(push, 1)

// offset  size  field
//    0     2    activity         i16, ACTCODE
//    2     2    saved_activity   i16
//    4     2    exit_code        i16, errorlevel of -E
//    6     2    term_rows        i16, 8..50
//    8     4    caller_rate      u32, -B rate; 0 = leave the port rate
//   12     4    end_time         i32 time; -1 = none
//   16    80    config_path      full path of CONFIG.DAT
//   96     2    flags            u16, OPTF_*
//   98     1    flags2           u8, OPTF2_*
//   99     1    reserved_99
struct RUNOPTS {
    int16_t activity;
    int16_t saved_activity;
    int16_t exit_code;
    int16_t term_rows;
    uint32_t caller_rate;
    int32_t end_time;
    char config_path[80];
    uint16_t flags;
    uint8_t flags2;
    uint8_t reserved_99;
};

#pragma pack(pop)

static_assert(sizeof(RUNOPTS) == RUNOPTS_SIZE);
static_assert(offsetof(RUNOPTS, activity) == 0);
static_assert(offsetof(RUNOPTS, saved_activity) == 2);
static_assert(offsetof(RUNOPTS, exit_code) == 4);
static_assert(offsetof(RUNOPTS, term_rows) == 6);
static_assert(offsetof(RUNOPTS, caller_rate) == 8);
static_assert(offsetof(RUNOPTS, end_time) == 12);
static_assert(offsetof(RUNOPTS, config_path) == 16);
static_assert(offsetof(RUNOPTS, flags) == 96);
static_assert(offsetof(RUNOPTS, flags2) == 98);
static_assert(offsetof(RUNOPTS, reserved_99) == 99);
