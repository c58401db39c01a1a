// A file list's entries read back from its bytes, and their base names, for
// tests that look at the lists a command wrote.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "layouts/filearea.h"
#include "store/fileareas/file_areas.h"

// The whole entries the bytes hold (a partial one at the end is left out).
inline std::vector<FILEENTRY> entries_in(const std::string& bytes)
{
    std::vector<FILEENTRY> out(bytes.size() / sizeof(FILEENTRY));
    if (!out.empty()) memcpy(out.data(), bytes.data(), out.size() * sizeof(FILEENTRY));
    return out;
}

// The base names of the entries' paths, in list order.
inline std::vector<std::string> entry_names(const std::vector<FILEENTRY>& entries)
{
    std::vector<std::string> out;
    for (const FILEENTRY& e : entries) out.push_back(get_base_name(e.path));
    return out;
}
