/*
 * Stores and reads NUL-padded text in fixed byte fields, measuring with strnlen so that no scan
 * runs past the given width.
 */
#include "layouts/text_field.h"

#include <cstring>

int set_text_field(char* field, size_t width, const char* text)
{
    if (width == 0) return text == nullptr || *text == '\0';
    size_t len = text ? strnlen(text, width) : 0;
    int fitted = len < width;
    // With width 4, "abcd" measures 4, so "abc" is kept and the result is 0.
    if (!fitted) len = width - 1;
    if (len) memcpy(field, text, len);
    memset(field + len, 0, width - len);
    return fitted;
}

size_t text_field_length(const char* field, size_t width) { return strnlen(field, width); }

void get_text_field(char* out, size_t out_size, const char* field, size_t width)
{
    if (out_size == 0) return;
    size_t len = strnlen(field, width);
    if (len > out_size - 1) len = out_size - 1;
    memcpy(out, field, len);
    out[len] = '\0';
}
