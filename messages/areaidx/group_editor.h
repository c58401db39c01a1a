// The sysop's editors of the area groups at the local console.
#pragma once

#include "layouts/grouprec.h"

// The list of the 256 groups of the kind (groups.msg or groups.fil, made
// with 256 empty records when missing): Up, Down, PgUp, PgDn, Home and End
// move, Enter edits the group under the cursor, Esc leaves.
void edit_group_list(int kind);

// The name and SACS of one group (0..255), written back in place at Esc.
void edit_group(int group, int kind);
