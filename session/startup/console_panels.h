// The console: the terminal window in slot 0 and the panels that fill the
// room a larger screen leaves beside or below it while a caller is on line.
#pragma once

#include <cstdint>

// Slot attributes and buffer heights of console slots 0..5.
inline constexpr int CONSOLE_PANEL_SLOTS = 6;

// Sets the video mode (unless keep_mode is 1), prepares the window library
// and opens the terminal window in slot 0 with 25 terminal rows.
void init_console(int keep_mode);

// Blanks the terminal window's whole buffer in attribute 7 and homes its
// cursor: the console keeps no text of the call before.
void clear_terminal_window();

// Clamps rows to 8..50, resizes the terminal window's buffer, stores the
// value in term_rows and recomputes the page length.
void set_screen_rows(int rows);

// 1 when slot's panel fits in the room the terminal window leaves.
int check_panel_fits(int slot, int terminal_id);
// The rectangle of a panel that fits (or the whole screen).
void place_panel(int slot, int terminal_id, int* left, int* top, int* right, int* bottom);
// Opens or moves slot's window: 1 when it was opened now, else 0.
int open_console_panel(int slot);
// Places slot 0 and the waiting-for-call window for the node's state.
void layout_console_panels();

// Flips the adapter's blink / bright-background bit (a sysop key).
void toggle_blink();

// The waiting-for-call window's event handler, which the wiring installs.
// layout_console_panels gives it to slot 1 from the first wait for a call on
// (start_wfc_window_keys); until then the keys typed there are the sysop's.
void install_wfc_window_handler(int (*handler)(int event));
// Called by the waiting loop as each wait for a call starts.
void start_wfc_window_keys();

// The configuration's "Editor's text" and "Editor's data" colours, for the
// labels of the console's forms.
void editor_label_colors(uint8_t* text_attr, uint8_t* data_attr);
