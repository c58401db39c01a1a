// vl_store_fidomsg alone: a stored message's date, written and read back.
#include <cstdio>

#include "store/fidomsg/fidomsg.h"

int main()
{
    const int32_t when = 1790000000;
    char text[20];
    format_fido_date(when, text);
    if (parse_fido_date(text) != when || parse_fido_date("no date") != -1) {
        std::fprintf(stderr, "\"%s\" does not read back\n", text);
        return 1;
    }
    return 0;
}
