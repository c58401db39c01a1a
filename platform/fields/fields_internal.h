// Shared by the field editors' files.
#pragma once

// The terminal window's cursor, 1-based.
int terminal_column();
int terminal_row();
