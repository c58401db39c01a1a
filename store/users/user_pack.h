// Between the user file's open and its pack (user_pack.cpp): a pack
// replaces USERREC and userrec.idx by two renames, and no open may pair a
// new user file with the old index.
#pragma once

#include "store/records/record_file.h"

// Finishes or undoes a pack that was cut short; waits while a pack on
// another node is running.
void recover_user_pack();
// 1 while a pack has renamed its user file but not yet its index.
int user_pack_pending();
// open_user_file without the repair: for the pack itself, which holds the
// pack lock the repair would wait for.
int open_user_file_as_is(RECFILE* uf, const char* mode);
