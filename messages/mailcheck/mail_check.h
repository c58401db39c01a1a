// Around the reader: the personal mail check (menu command 103, and the
// logon's check through the top menu), the new-message counts and the
// areas the combined scan leaves out (menu command 105; the choice is the
// skip_combined bit of the caller's last-read record of each area).
#pragma once

#include <cstdint>
#include <vector>

struct MAILCOUNT {
    int16_t area;
    uint16_t count;
};

// The areas holding mail to the caller that is not deleted, not received
// and (unless the caller is the area's sponsor) not unvalidated, in area
// order; only areas of the current message group unless all_groups. The
// headers are read in blocks.
std::vector<MAILCOUNT> find_personal_mail(bool all_groups);

// One area's figures for the list: the first and last message numbers,
// msg_count and the messages above the caller's last-read number.
struct NEWCOUNTS {
    bool any;  // the area holds headers
    uint16_t first;
    uint16_t last;
    uint16_t msg_count;
    uint32_t fresh;
};
// False when the area cannot be opened.
bool count_new_messages(int16_t area, uint16_t last_read, NEWCOUNTS* out);

void check_personal_mail(const char* options);
void edit_combined_scan(const char* options);
