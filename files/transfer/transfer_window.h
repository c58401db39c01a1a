// The transfer status window on the local console: one per transfer, the
// labels from the send or receive status box, the values filled in as the
// protocol reports them.
#pragma once

#include <cstdint>

// Opens and draws the window for transfer type 0..6 (receive: the receive
// box). 0, or -1 when no window could be opened.
int16_t open_transfer_window(int16_t type, int16_t receive);
void close_transfer_window();
// Blanks rows 3..10 from column 21 and the status line.
void clear_transfer_fields();
void show_transfer_file(const char* path, int32_t size);
// Bytes done; with a size (not negative) and a rate the times and the bar;
// with a rate the rate. Redrawn at most every PROGRESS_INTERVAL_MS, and
// always when the file is done.
void show_transfer_progress(int32_t size, int32_t done, uint32_t rate);
void show_transfer_status(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Adds one to *counter and shows it.
void count_transfer_error(int32_t* counter);
// 0 "Checksum", 1 "CRC-16", 2 "CRC-32".
void show_check_kind(int16_t kind);
// The base names of up to 14 further files (send only), from index first
// of names; rows left over are blanked.
void show_pending_names(const char* const* names, int count, int first);
// The window's id, -1 while none is open.
int transfer_window_id();

constexpr int32_t PROGRESS_INTERVAL_MS = 100;
constexpr int PROGRESS_CELLS = 32;
