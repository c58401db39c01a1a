// Resident-copy marker in the children's environment.
#include "platform/swap/resident_copy.h"
#include "platform/swap/swap_exec.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

const char SWAP_MARKER_NAME[] = "VLNRSWAP";

namespace {

// A marker entry names a live process other than this one.
bool entry_alive(long pid)
{
    if (pid <= 0 || pid == long(getpid())) return false;
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Checks one "pid:name" entry against a name prefix.
bool entry_matches(const std::string& entry, const char* prefix)
{
    size_t colon = entry.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    char* end = nullptr;
    long pid = strtol(entry.c_str(), &end, 10);
    if (end != entry.c_str() + colon) return false;
    std::string name = entry.substr(colon + 1);
    size_t n = strnlen(prefix, SWAP_NAME_LEN);
    return name.size() >= n && memcmp(name.data(), prefix, n) == 0 && entry_alive(pid);
}

}  // namespace

int find_resident_copy_named(const char* name_prefix)
{
    const char* marker = getenv(SWAP_MARKER_NAME);
    if (!marker || !name_prefix) return 0;
    std::string all(marker);
    size_t start = 0;
    for (int guard = 0; start <= all.size() && guard < 1000; ++guard) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        if (entry_matches(all.substr(start, end - start), name_prefix)) return 1;
        start = end + 1;
    }
    return 0;
}

int find_resident_copy() { return find_resident_copy_named("VELNOR"); }

int build_swap_marker(char* out, unsigned size)
{
    std::string value;
    const char* inherited = getenv(SWAP_MARKER_NAME);
    if (inherited && *inherited) value = std::string(inherited) + ";";
    value += std::to_string(long(getpid())) + ":";
    // The name is shown as it is kept, blanks and all; bytes that would break
    // the entry syntax become '_'.
    const char* name = get_swap_name();
    for (size_t i = 0; i < SWAP_NAME_LEN; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        value += (c < 0x20 || c == ';' || c == ':' || c == '=' || c >= 0x7F) ? '_' : char(c);
    }
    if (value.size() + 1 > size) return -1;
    memcpy(out, value.c_str(), value.size() + 1);
    return 0;
}
