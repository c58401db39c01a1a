/*
 * Gives the record size and builds the phone form; missing digits leave the punctuation standing,
 * so "55512" becomes "(555)12-".
 */
#include "extras/bbslist/bbslist.h"

#include <cstring>

int16_t get_bbslist_rec_size() { return static_cast<int16_t>(sizeof(BBSENTRY)); }

void format_phone(char* out, const char* digits)
{
    // Ten digits need no terminator behind them.
    size_t len = strnlen(digits, 10);
    size_t n = 0;
    auto put_digits = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && i < len; ++i) out[n++] = digits[i];
    };
    out[n++] = '(';
    put_digits(0, 3);
    out[n++] = ')';
    put_digits(3, 6);
    out[n++] = '-';
    put_digits(6, 10);
    out[n] = '\0';
}
