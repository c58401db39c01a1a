/*
 * Turns names into index keys and compares names, both folding only a-z, so names that compare
 * equal have the same key.
 */
#include <cstring>

#include "platform/crc/crc.h"
#include "store/users/users.h"

namespace {

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

uint32_t crc32_string(uint32_t seed, const char* text)
{
    // The table-driven register gives the same value as the bit-by-bit
    // shift with XOR EDB88320h.
    CRC32 crc(seed);
    crc.add(text, strlen(text));
    return crc.value;
}

uint32_t user_name_key(const char* name)
{
    char copy[256];
    size_t i = 0;
    // Only the first 255 characters enter the key.
    for (; name[i] && i < sizeof copy - 1; ++i) copy[i] = upper_ascii(name[i]);
    copy[i] = '\0';
    return ~crc32_string(0xFFFFFFFFu, copy);
}

int same_user_name(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        // A shorter name differs at its terminator, so neither pointer runs past its end.
        if (upper_ascii(*a) != upper_ascii(*b)) return 0;
        if (*a == '\0') return 1;
    }
}
