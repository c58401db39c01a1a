// vl_store_msgbase alone: a text as it is stored, and the kept-messages
// bitmap.
#include <cstdio>
#include <string>

#include "store/msgbase/msgbase.h"

int main()
{
    static uint8_t kept[KEPT_BITMAP_SIZE];
    kept[0] = 0x06;  // messages 1 and 2
    std::string stored = make_stored_text("ab\0c", 4);
    if (stored != std::string("abc\0", 4) || count_kept_messages(5, kept, 0) != 2 ||
        count_kept_messages(3, kept, 1) != 0) {
        std::fprintf(stderr, "make_stored_text or count_kept_messages is wrong\n");
        return 1;
    }
    return 0;
}
