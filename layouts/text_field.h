// Fixed-width text fields of the records: NUL-terminated byte arrays whose
// width includes the terminator. Every write goes through set_text_field, so a
// field never holds more than width - 1 characters and its tail is zero.
#pragma once

#include <cstddef>

// Copies at most width - 1 bytes of text into the field and zero-fills the
// rest. Returns 1 when the whole text fitted, 0 when it was cut.
int set_text_field(char* field, size_t width, const char* text);

template <size_t N>
int set_text_field(char (&field)[N], const char* text)
{
    return set_text_field(field, N, text);
}

// Length of the text in a field that may lack its terminator.
size_t text_field_length(const char* field, size_t width);

template <size_t N>
size_t text_field_length(const char (&field)[N])
{
    return text_field_length(field, N);
}

// Copies a field into a buffer of out_size bytes with a forced terminator,
// so a field read from a file without one is still safe to use as a string.
void get_text_field(char* out, size_t out_size, const char* field, size_t width);

template <size_t N>
void get_text_field(char* out, size_t out_size, const char (&field)[N])
{
    get_text_field(out, out_size, field, N);
}

// Clears the last byte of a field as read from a file, so the field itself
// can be used as a string in place.
template <size_t N>
void force_text_terminator(char (&field)[N])
{
    field[N - 1] = '\0';
}
