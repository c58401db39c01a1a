// Names from outside made into paths: the plain-name test, make_path and
// resolve_path (no result may step up with ".."), and the wildcard matcher.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_board.h"
#include "store/paths/paths.h"

namespace {

bool steps_up(const char* path)
{
    std::string p = std::string("\\") + path + "\\";
    for (char& c : p)
        if (c == '/' || c == ':') c = '\\';
    return p.find("\\..\\") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FUZZBOARD board;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string name = text.substr(0, text.find('\0'));
    char out[DOS_PATH_SIZE];
    if (plain_file_name(name.c_str()) && (name.find_first_of("\\/:") != std::string::npos || name == ".."))
        std::abort();
    if (make_caller_path(out, name.c_str(), DIR_SCREENS) == 0 && steps_up(out)) std::abort();
    if (make_path(out, name.c_str(), DIR_SYSTEM) == 0 && steps_up(out)) std::abort();
    if (resolve_path(name.c_str(), out, DIR_SCREENS) == 0 && steps_up(out)) std::abort();
    size_t cut = name.find('|');
    if (cut != std::string::npos) wildcard_match(name.substr(0, cut).c_str(), name.c_str() + cut + 1);
    return 0;
}
