// The waiting-for-call window: the board's numbers, the drives, the last
// callers and the sysop's menu.
#pragma once

// Menu items: key of item n (0..14), column n / 5, row n % 5.
inline constexpr char WFC_MENU_KEYS[] = "ABCEFILMPQRTWGO";
inline constexpr int WFC_MENU_ITEMS = 15;

// Draws the window (full 1) or its variable fields (0).
void draw_wfc_screen(int full);
// The window's event handler.
int handle_wfc_key(int event);
// The menu item selected on the screen (0..14).
int wfc_selected_item();
