// Shared by the field editors' files.
#pragma once

// The terminal window's cursor, 1-based.
int field_cursor_column();
int field_cursor_row();
