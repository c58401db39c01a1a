// The message areas as the caller session reaches them: through the
// message-base provider and the menu command table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "layouts/userrec.h"
#include "session/menufiles/menu_files.h"

// 1 when the user passes the Sponsor SACS of the area (area < 0: the
// caller's current message area), tested without asking anything; 0 when
// not or when the record cannot be read. A sponsor condition met while the
// Sponsor SACS itself is being tested counts as not met.
int is_msg_area_sponsor(const USERREC* user, int area);

// The name of the caller's current message area into dest; empty when the
// record cannot be read.
void get_current_msg_area_name(char* dest, size_t size);

// The area's message menu screen into out (82 bytes): "marea<n>" in the
// menu screens directory when any variant of it exists, else "msgbase"
// there.
void get_msg_menu_name(int area, char* out);

// The area's announcement message (announce_number of its record), in
// message colouring, then the wait prompt; nothing when there is none.
void show_area_announcement(int area);

// Menu command 106: packs the caller's current message area.
int pack_msg_area_command(MENUCMD* command);
