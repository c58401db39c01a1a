// Emulated extended (XMS) and expanded (EMS) memory for swapping.
//
// Both managers live in the program's own memory and behave as the DOS
// drivers do towards their callers: XMS hands out handles of whole KB and
// moves blocks between handles, handle 0 standing for conventional memory
// (here: the swappable region, addressed by byte offset from its start);
// EMS hands out 16 KB logical pages that are reached by mapping them into
// one of the four physical pages of a 64 KB page frame.
//
// Both are present unless a setting turns them off: VLNR_XMS_KB and
// VLNR_EMS_KB in the environment give their sizes in KB (0 = not present;
// defaults 65536 KB each), or set_swap_memory does it directly.
#pragma once

#include <cstddef>
#include <cstdint>

struct SWAPMEMORY {
    uint32_t xms_kb;  // free extended memory; 0 = no XMS driver
    uint32_t ems_kb;  // free expanded memory; 0 = no EMS driver
};

// Null reads the environment again.
void set_swap_memory(const SWAPMEMORY* memory);
SWAPMEMORY get_swap_memory();

#pragma pack(push, 1)
// XMS move descriptor (function 0Bh).
// offset size field
//   0     4   length        bytes to move (even)
//   4     2   src_handle    0 = conventional memory
//   6     4   src_offset    for handle 0: byte offset in the swappable region
//  10     2   dst_handle
//  12     4   dst_offset
struct XMSMOVE {
    uint32_t length;
    uint16_t src_handle;
    uint32_t src_offset;
    uint16_t dst_handle;
    uint32_t dst_offset;
};
#pragma pack(pop)
static_assert(sizeof(XMSMOVE) == 16);
static_assert(offsetof(XMSMOVE, length) == 0);
static_assert(offsetof(XMSMOVE, src_handle) == 4);
static_assert(offsetof(XMSMOVE, src_offset) == 6);
static_assert(offsetof(XMSMOVE, dst_handle) == 10);
static_assert(offsetof(XMSMOVE, dst_offset) == 12);

// 1 when the XMS driver answers (int 2Fh 4300h) and reports version 2 or more.
int xms_present();
// Function 00h: version in BCD (0x0300).
uint16_t xms_version();
// Function 09h: 1 and *handle, or 0 with the driver's error in *error.
int xms_alloc(uint16_t kb, uint16_t* handle, uint8_t* error);
// Function 0Bh: 1, or 0 with the error (A7h bad length, A3h/A5h bad
// source, A6h/A8h bad destination).
int xms_move(const XMSMOVE* move, uint8_t* error);
// Function 0Ah: 1, or 0 for a handle not allocated.
int xms_free(uint16_t handle);
// Handles now allocated (tests).
int xms_handles_in_use();

constexpr size_t EMS_PAGE_SIZE = 16384;
constexpr int EMS_PHYSICAL_PAGES = 4;

// 1 when the EMS driver's name "EMMXXXX0" is found where int 67h points.
int ems_present();
// Function 41h: the page frame (4 physical pages), or null.
uint8_t* ems_page_frame();
// Functions 43h, 44h, 45h, 47h, 48h, 5301h. Each returns the status byte
// (0 success; 87h/88h not enough pages, 83h bad handle, 8Ah bad logical
// page, 8Bh bad physical page, 8Dh map already saved, 8Eh no saved map).
uint8_t ems_alloc(uint16_t pages, uint16_t* handle);
uint8_t ems_map(uint16_t handle, uint16_t logical, uint8_t physical);
uint8_t ems_free(uint16_t handle);
uint8_t ems_save_map(uint16_t handle);
uint8_t ems_restore_map(uint16_t handle);
uint8_t ems_set_name(uint16_t handle, const char name[8]);
// The name given to a handle (8 bytes), or null (tests).
const char* ems_handle_name(uint16_t handle);
int ems_handles_in_use();
