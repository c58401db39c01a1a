/*
 * Finds the last component by taking whichever of the last backslash and last colon lies further
 * right.
 */
#include "store/paths/path_names.h"

#include <cstring>

const char* last_path_component(const char* path)
{
    const char* slash = strrchr(path, '\\');
    const char* colon = strrchr(path, ':');
    const char* base = path;
    if (slash && slash + 1 > base) base = slash + 1;
    if (colon && colon + 1 > base) base = colon + 1;
    return base;
}
