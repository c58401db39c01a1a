// Numeric, rate and float fields on top of the text field editor. Each
// edits the value's text in a small fixed buffer and stores the number
// only when it is in range.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/context/run_records.h"
#include "platform/fields/fields.h"
#include "platform/fields/fields_internal.h"
#include "platform/terminal/terminal.h"

namespace {

constexpr uint32_t MAX_RATE = 115200;

bool redisplay_requested() { return (run_options().flags & OPTF_REDRAW_INPUT) != 0; }

// Edits `text` (a buffer of chars + 1 bytes) in a field `columns` wide;
// the cursor comes back to the field start. Returns the field's column
// and row through the pointers.
void edit_number_text(char* text, int chars, int columns, int* column, int* row)
{
    *column = field_cursor_column();
    *row = field_cursor_row();
    edit_field(nullptr, -(chars + 1), text, *column + columns);
}

void print_back(int column, int row, int width, const char* text)
{
    goto_xy(static_cast<unsigned>(column), static_cast<unsigned>(row));
    out_printf("%-*s", width, text);
}

// The value's text cut to the field (a 16-bit value may need 6 places).
void set_text(char* field, size_t size, const char* text)
{
    size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

bool parse_long(const char* text, long* out)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    *out = v;
    return true;
}

bool parse_ulong(const char* text, unsigned long* out)
{
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p == '-' || *p == 0) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(p, &end, 10);
    if (end == p || errno == ERANGE || v > UINT32_MAX) return false;
    *out = v;
    return true;
}

// Edits a number's text in place, starting from `old`: at most `length`
// characters in a field `width` wide. False when the sysop asked for a
// redisplay instead.
template <size_t N>
bool edit_digits(const char* old, char (&text)[N], int length, int width, int* column, int* row)
{
    set_text(text, N, old);
    edit_number_text(text, length, width, column, row);
    return !redisplay_requested();
}

}  // namespace

void edit_int(void* value, int min, int max)
{
    bool as_byte = max <= 255 && min >= 0;
    int old = as_byte ? *static_cast<uint8_t*>(value) : *static_cast<int16_t*>(value);
    char text[6];
    char scratch[16];
    std::snprintf(scratch, sizeof scratch, "%d", old);
    int column, row;
    if (!edit_digits(scratch, text, 5, 5, &column, &row)) return;
    long v;
    if (!parse_long(text, &v)) v = -1;
    if (v >= min && v <= max) {
        if (as_byte)
            *static_cast<uint8_t*>(value) = static_cast<uint8_t>(v);
        else
            *static_cast<int16_t*>(value) = static_cast<int16_t>(v);
    }
    int now = as_byte ? *static_cast<uint8_t*>(value) : *static_cast<int16_t*>(value);
    std::snprintf(scratch, sizeof scratch, "%d", now);
    print_back(column, row, 5, scratch);
}

void edit_uint(void* value, unsigned min, unsigned max)
{
    bool as_byte = max <= 255;
    unsigned old = as_byte ? *static_cast<uint8_t*>(value) : *static_cast<uint16_t*>(value);
    char text[6];
    char scratch[16];
    std::snprintf(scratch, sizeof scratch, "%u", old);
    int column, row;
    if (!edit_digits(scratch, text, 5, 5, &column, &row)) return;
    unsigned long v;
    if (!parse_ulong(text, &v)) v = min;
    if (v >= min && v <= max) {
        if (as_byte)
            *static_cast<uint8_t*>(value) = static_cast<uint8_t>(v);
        else
            *static_cast<uint16_t*>(value) = static_cast<uint16_t>(v);
    }
    char shown[12];
    if (as_byte)
        std::snprintf(shown, sizeof shown, "%d", *static_cast<uint8_t*>(value));
    else
        std::snprintf(shown, sizeof shown, "%u", *static_cast<uint16_t*>(value));
    print_back(column, row, 5, shown);
}

void edit_float(float* value)
{
    char text[6];
    char scratch[48];
    std::snprintf(scratch, sizeof scratch, "%f", static_cast<double>(*value));
    int column, row;
    if (!edit_digits(scratch, text, 5, 5, &column, &row)) return;
    float v;
    if (std::sscanf(text, "%f", &v) == 1) *value = v;
}

void edit_baud(uint32_t* value)
{
    char text[10];
    char scratch[16];
    std::snprintf(scratch, sizeof scratch, "%" PRIu32, *value);
    int column, row;
    if (!edit_digits(scratch, text, 9, 6, &column, &row)) return;
    unsigned long v;
    if (parse_ulong(text, &v)) *value = v > MAX_RATE ? MAX_RATE : static_cast<uint32_t>(v);
    goto_xy(static_cast<unsigned>(column), static_cast<unsigned>(row));
    out_printf("%-6" PRIu32, *value);
}

void edit_ulong(uint32_t* value, uint32_t min, uint32_t max)
{
    char text[12];
    char scratch[16];
    std::snprintf(scratch, sizeof scratch, "%" PRIu32, *value);
    int column, row;
    if (!edit_digits(scratch, text, 11, 11, &column, &row)) return;
    unsigned long v;
    if (!parse_ulong(text, &v)) v = min;
    if (v >= min && v <= max) *value = static_cast<uint32_t>(v);
    char shown[12];
    std::snprintf(shown, sizeof shown, "%" PRIu32, *value);
    print_back(column, row, 11, shown);
}
