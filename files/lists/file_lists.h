// File lists as callers meet them: an entry's password, what a listing
// shows of an area and the walk over the areas a caller may search. The
// lists themselves are the data tree's (store/fileareas).
#pragma once

#include <cstdint>
#include <vector>

#include "layouts/filearea.h"
#include "store/fileareas/file_lists.h"

// 1 unless the entry's password starts with "*" (ask 0). With ask, the
// caller is asked for the password when there is one: 1 when it matches.
int16_t check_entry_password(const FILEENTRY* entry, int16_t ask);

// Whether the current caller may see the entry in a listing or a search:
// valid or the area's View Unv. SACS passed; no hiding password; and a
// sysop-only description ("\" first) only for a co-sysop.
bool entry_visible(const FILEENTRY& entry, const FILEAREA& area);

// 1 when any of the area's groups is in the map (32 bytes, group g = bit
// g % 8 of byte g / 8); without a map, when any is the caller's file group.
int16_t area_in_groups(const uint8_t groups[4], const uint8_t* map);

// The walk over the areas a caller may search, in area-number order. The
// state starts zeroed; end_search_areas frees what it holds.
struct AREAWALK {
    std::vector<int16_t>* numbers;
    size_t next;
    uint8_t map[32];
    bool use_map;
};
// The next area found as "*.inf" that is accepted (in the caller's group,
// the map's groups, or any group with all; its Access SACS always passed):
// 1 with its number and record, 0 when there are no more. With use_map the
// map is filled at the first call with the file groups the caller may use.
int16_t next_search_area(FILEAREA* area, AREAWALK* walk, int16_t* number, int16_t all);
void end_search_areas(AREAWALK* walk);
