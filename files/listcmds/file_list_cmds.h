// What the file-list commands share: the choice between the current group
// and all groups.
#pragma once

#include <cstdint>

// 1 when the options hold "/AG" (any case), or hold "/GA" and the caller
// answers yes to prompt 52 "search all groups" (Enter = yes); else 0.
int16_t ask_all_groups(const char* options);
