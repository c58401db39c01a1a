// The caller's own record in the user file: adding, saving and reloading the
// session's user, the pack as the node runs it, and what follows when
// another node saves or moves records. The user file itself is the data
// tree's (store/users).
#pragma once

#include <cstdint>

#include "store/users/users.h"

// add_user for a record of this node: "please wait" to the caller first, and
// a user file with every number given out ends the program ("Max. number of
// users reached"). The index, -1 or ADD_USER_NAME_TAKEN as add_user.
long add_user_record(USERREC* rec);
// add_user_record of the session's user; the session's record index follows.
long add_current_user();
void save_user(int force);
void reload_user();
void relocate_user();
// pack_user_file with the waiting screen's status and, once packed, the
// records found again everywhere (refind_user_records).
void pack_users();
void refind_user_records();

// Node messages from other nodes: type 4 (a record was saved at index) and
// type 3 (records moved). The session's copy and the editor's panel follow.
void user_saved_elsewhere(uint16_t index);
void users_moved_elsewhere();
