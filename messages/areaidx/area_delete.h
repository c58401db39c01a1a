// Removing a message or file area: its index entry and its files.
#pragma once

struct MENUCMD;

// Removes the area's index entry (the index rewritten through a new file
// under the index lock) and then its files: "%d.idx", "%d.dta", "%d.lr"
// and the attachment directories of a message area (deleted while the
// area is held, so a post waiting for it finds no area), "%d.inf" and
// "%d.lst" of a file area. A caller standing in the area moves to the
// lowest area open to them. 0, or -1 with prompt 10 when the index cannot
// be read or written (nothing is deleted then) or the number is outside
// 0..999.
int delete_area(int area, int kind);

// The sysop picks an area from the list of every area; it is deleted,
// the export list rebuilt for a message area, and prompt 22 shown. No
// choice deletes nothing. 0 deleted, -1 not.
int ask_delete_area(int kind);

// Menu commands 109 (message areas) and 414 (file areas).
int delete_area_command(MENUCMD* command);
