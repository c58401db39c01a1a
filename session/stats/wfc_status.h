// The waiting-for-call window's status line and the other small services
// of the waiting-for-call screen.
#pragma once

// Console slot of the waiting-for-call window.
constexpr int CONSOLE_SLOT_WFC = 1;

// The text at column 15, row 18 of the waiting-for-call window, padded with
// blanks to 45 columns; nothing when the window is not open.
void write_wfc_status(const char* text);
// Raises the waiting-for-call window, then write_wfc_status.
void show_wfc_status(const char* text);

// Parks the hard disks. Disks of this host need no parking: nothing to do.
void park_disk_heads();
