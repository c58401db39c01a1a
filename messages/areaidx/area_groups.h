// The area groups of one kind (AREA_KIND_MSG: groups.msg, AREA_KIND_FILE:
// groups.fil, both in the system directory) and the caller's current group.
// Without a group file group 0 is the only group and everybody may use it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/grouprec.h"
#include "store/areaidx/group_file.h"

// 256 bits, bit g = bit g % 8 of byte g / 8; a SET bit is a group the caller
// may use.
struct GROUPMAP {
    uint8_t bits[GROUP_COUNT / 8];
    bool has(int g) const { return g >= 0 && g < GROUP_COUNT && (bits[g / 8] >> (g % 8) & 1) != 0; }
};

// Every group when there is no group file; else the groups with a name whose
// SACS the caller passes without being asked.
void build_group_access_map(int kind, GROUPMAP* map);

// The current group's name of the kind into dest; empty without a file.
void get_group_name(int kind, char* dest, size_t size);

// Menu commands 120 and 440 (and "/n" typed at a menu): "next", "prev",
// "list", "/n", a number, or anything else to list and ask.
void select_group(int kind, const char* options);

// The group at logon (the saved one with "Save default areas"); a caller who
// may use no named group is told access is denied and logged off. 0 when
// the group is set, -1 when the caller was logged off.
int set_start_group(int kind);

// Makes the current area of the kind one of the group's: 0 when it was or
// has been made so, 1 when the caller can enter no area of the group, -1
// without an index.
int pick_area_for_group(int group, int kind);
