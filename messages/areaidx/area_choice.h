// The caller's choice of message and file areas: the access map, the area
// list, the area command and the start areas at logon. The kind is
// AREA_KIND_MSG or AREA_KIND_FILE.
#pragma once

#include <cstdint>

#include "layouts/areaidx.h"
#include "messages/areaidx/area_groups.h"

// 1,000 bits, bit n = bit n % 8 of byte n / 8; a CLEAR bit is an area the
// caller may enter, every other bit is set.
struct AREAMAP {
    uint8_t bits[AREA_COUNT / 8];
    bool open(int n) const { return n >= 0 && n < AREA_COUNT && (bits[n / 8] >> (n % 8) & 1) == 0; }
    void close_all();
    void open_area(int n);
};

// Added to the kind of build_area_access_map: every group the caller may
// use instead of the current group.
inline constexpr int AREA_MAP_ALL_GROUPS = 2;

// Flags of list_areas.
inline constexpr unsigned AREA_LIST_CHECK = 0x1;  // the choice must pass its Access SACS (asking) and the group
inline constexpr unsigned AREA_LIST_ONLY = 0x2;   // show, choose nothing
inline constexpr unsigned AREA_LIST_QUIET = 0x8;  // print nothing, only ask
inline constexpr unsigned AREA_LIST_ALL = 0x10;   // every area, no SACS or group filter

// The map of the areas the caller may enter now (Access SACS passed without
// asking, in the current group or with AREA_MAP_ALL_GROUPS in an allowed
// group). It is built from the index and the caller's record each time, so
// a change of the caller's security shows at the next build. The highest
// open area, or -1 when none is open or there is no index.
int build_area_access_map(int kind, AREAMAP* map);

// The caller's current area and group of the kind (fields of SESSION).
uint16_t& current_area_of(int kind);
uint8_t& current_group_of(int kind);

// 1 when the caller passes the entry's Access SACS (asked, with
// allow_input, when the condition wants an answer).
int passes_area_access(const AREAIDX* entry, int allow_input);

// 1 when one of the head's four groups is the current group of the kind.
int is_area_in_current_group(const AREAIDX* head, int kind);
int is_in_allowed_group(const uint8_t groups[4], const GROUPMAP* map);

// The area becomes the current one when it is in the current group and
// passes its Access SACS (the caller may be asked): its number, else -1
// and nothing changes.
int set_current_area(int kind, int area);

// Lists the areas (those set in exclude left out) and returns the chosen
// one, or -1. header and format, when given, are prompt texts ended at a
// double quote.
int list_areas(int kind, const AREAMAP* exclude, unsigned flags, const char* format, const char* header);

// Menu commands 104 and 400. mode 0 stores the choice, above 0 only returns
// it, below 0 goes to area -mode (-1000 for area 0). The chosen area, 0 when
// "next"/"prev" found no other, or -1.
int select_area(int kind, const char* options, int mode);

// At logon: bit 0x1 the start message area, 0x2 the start file area.
int set_start_areas(int which);
