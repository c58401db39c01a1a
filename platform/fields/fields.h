// Field editors of the sysop's full-screen forms: two-colour labels, a
// text field edited in place with a sideways-scrolling view, numeric,
// rate and yes/no fields, and the "Save?" question at the bottom. All
// output goes through the terminal, so a caller with ANSI sees the form
// too. Colours: 4 labels, 5 values, 26 the field under the cursor.
#pragma once

#include <cstdint>

// Longest heap text edit_field lets grow.
constexpr int FIELD_HEAP_MAX = 32699;

// Edits a text at the terminal window's cursor up to end_column (1-based,
// the field is end_column - start column wide). `buffer` non-null: a fixed
// buffer of |size| bytes (|size| - 1 characters); else *text is a heap text
// (malloc'd, null = empty) that grows while typing, is shrunk at the end
// and freed to null when empty. size >= 0: a fixed buffer is upper-cased
// and a line feed follows; size < 0: the cursor returns to the field start.
// ESC, Up, Down, PgUp and PgDn end the field and are pushed back. Returns
// the length + 1, or 0 when the text is empty.
int edit_field(char** text, int size, char* buffer, int end_column);
int edit_string(char** text, int size, char* buffer);

// `value` is a byte when max <= 255 and min >= 0, else a 16-bit word.
void edit_int(void* value, int min, int max);
// `value` is a byte when max <= 255, else a 16-bit word.
void edit_uint(void* value, unsigned min, unsigned max);
void edit_float(float* value);
void edit_baud(uint32_t* value);
void edit_ulong(uint32_t* value, uint32_t min, uint32_t max);

void print_yes_no(int flag);
int confirm_at_bottom(const char* question);
int ask_save();
void print_label(const char* format, ...) __attribute__((format(printf, 1, 2)));
void toggle_field_highlight(int width);
int cursor_col_plus(int n);
void pad_to_column(int column);
