// The screen of the installation checks.
#pragma once

inline constexpr int BANNER_COLUMNS = 80;

// Row 0..7 of "Velnor BBS" in block letters: 80 cells of full blocks (DBh)
// and blanks, NUL-terminated (out holds 81 bytes).
void banner_row(int row, char* out);
// Bright yellow on magenta, the block letters, then "Checking Filename:".
void show_check_banner();
// "<name> - " at column 1, row 12, the rest of the row cleared.
void show_check_name(const char* name);
