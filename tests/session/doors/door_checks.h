// What the door tests look at from outside: whether a process has ended,
// the CR LF lines of a door data file, the door statistics.
#pragma once

#include <signal.h>

#include <cstring>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "layouts/doorstat.h"

// Ended: no such process, or only its exit status is left for a parent that
// does not collect it.
inline bool process_gone(int pid)
{
    if (kill(pid, 0) != 0) return true;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

inline std::vector<std::string> crlf_lines(const std::string& bytes)
{
    std::vector<std::string> out;
    for (size_t pos = 0; pos < bytes.size();) {
        size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        out.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

// The records of doorstat.dat's bytes.
inline std::vector<DOORSTAT> door_stat_records(const std::string& bytes)
{
    std::vector<DOORSTAT> out(bytes.size() / sizeof(DOORSTAT));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(DOORSTAT));
    return out;
}
