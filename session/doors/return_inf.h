// RETURN.INF: the session record handed to a door in the temporary
// directory, and read back from it afterwards. The file is the raw 1006-byte
// SESSION image, made mode 0600 and never through a link, with the
// password hash left out. Read back, only the fields a door may change are
// taken, each one checked against its range; who the caller is (the record
// index, the user number, the names, the level, the hash) stays as the
// session holds it, so a door cannot make the node write over another user.
#pragma once

#include "layouts/session.h"

// Writes the session's RETURN.INF; hidden: the file gets the hidden
// attribute (on this host: it is made unreadable to everybody but the
// owner, which every RETURN.INF already is). 0, or -1 (logged).
int write_return_inf(int hidden);

// Reads RETURN.INF back into the session and deletes it. Nothing changes
// when the file is gone; a file of the wrong size, a link or a value out of
// range is named in the error log and that part is left as it was.
// 1 when the file was read, 0 when there was none, -1 when it was refused.
int read_return_inf();

// The merge itself: what of door may go into session.
void merge_return_inf(SESSION* session, const SESSION& door);
