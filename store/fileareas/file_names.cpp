/*
 * Finds the last component of a path without copying: the result points into the caller's string
 * and lives as long as it.
 */
#include "store/fileareas/file_areas.h"

#include <cstring>

const char* get_base_name(const char* path)
{
    // A path ending in a backslash gives an empty name.
    const char* slash = strrchr(path, '\\');
    if (slash != nullptr) return slash + 1;
    const char* colon = strrchr(path, ':');
    if (colon != nullptr) return colon + 1;
    return path;
}

char* get_base_name(char* path) { return const_cast<char*>(get_base_name(static_cast<const char*>(path))); }
