// What the evaluator needs from the file, message and caller-extras layers.
// The owning layers install their functions at start-up; a null member
// means the default given beside it.
#pragma once

#include <cstdint>

#include "layouts/userrec.h"

struct SACSHOOKS {
    // 1 when the user passes the Sponsor SACS of message area n / file area
    // n (n < 0: the current area). Default 0.
    int (*is_msg_area_sponsor)(const USERREC* user, int area);
    int (*is_file_area_sponsor)(const USERREC* user, int area);
    // The user's file and KB ratios (calc_file_ratio, calc_kb_ratio).
    // Default 0.
    uint16_t (*calc_file_ratio)(const USERREC* user);
    uint16_t (*calc_kb_ratio)(const USERREC* user);
    // Whole years from a MMDDYYYY birthday (calc_age). Default: from the
    // local date of the host clock; 0 for a text that is not eight digits.
    int (*calc_age)(const char* birthday);
    // 1 when the port rate is locked (is_port_locked). Default 0.
    int (*is_port_locked)();
    // Volume label of DOS drive d into out (12 bytes). Default: empty (the
    // host has no volume labels).
    void (*volume_label)(char drive, char* out);
};

// Installs the non-null members of hooks (the others stay as installed, so
// several layers can each install their own); null restores every default.
void set_sacs_hooks(const SACSHOOKS* hooks);
const SACSHOOKS& sacs_hooks();
