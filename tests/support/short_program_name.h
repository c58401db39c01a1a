// A program of the build under a short name in a test's own tree. Command
// lines that records and control files hold have fixed sizes (an event's 80
// characters, a protocol's 128), and the build directory can lie anywhere,
// however long its path.
#pragma once

#include <unistd.h>

#include <string>

// The link dir/name to program (made once; an existing one is kept). The
// link's path, or "" when it could not be made.
inline std::string short_program_name(const std::string& dir, const char* name, const std::string& program)
{
    std::string link = dir + "/" + name;
    if (access(link.c_str(), X_OK) == 0) return link;
    return symlink(program.c_str(), link.c_str()) == 0 ? link : std::string();
}
