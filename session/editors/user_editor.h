// The sysop's user editor: a console panel that shows one user record as
// labelled fields or as the grid of its 576 access flags. While it shows the
// caller on line it edits the session's own record, so a change takes
// effect at once; every other record is the panel's own copy.
#pragma once

#include "layouts/userrec.h"

// The panel's window handler: EVT_INIT opens it (or selects it), keys edit,
// EVT_CLOSE closes it unless it holds unsaved changes.
int user_editor_handler(int event);

// The panel follows the caller who just logged on, unless it holds changes.
void show_user_panel();
// At logoff: the panel keeps a copy of the caller's record.
void detach_user_panel();
// The panel's record when it has record index open, else null.
const USERREC* editor_record(long index);
// After records moved (a pack): the panel finds its record again by its
// user number.
void refind_editor_record();

// Writes the panel's record when it was changed. Before writing, the
// record at its index is read: when that is no longer the same user (the
// file was packed on another node), the record is looked up by its user
// number and written there, or not at all when it is gone (its changes
// are then dropped: the panel holds nothing unsaved). 0 when written or
// nothing to write, -1 when not written.
int save_editor_record();
