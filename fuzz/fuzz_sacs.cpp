// Access expressions (SACS) from menus and control files, evaluated for a
// user without asking anything: every expression ends, its end pointer
// inside the text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_board.h"
#include "session/sacs/sacs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FUZZBOARD board;
    if (size < sizeof(USERREC)) return 0;
    USERREC user;
    std::memcpy(&user, data, sizeof user);
    std::string text(reinterpret_cast<const char*>(data + sizeof user), size - sizeof user);
    text = text.substr(0, text.find('\0'));
    board.state().session.user = user;
    sacs_test_user(text.c_str(), &user, 0);
    const char* end = nullptr;
    sacs_evaluate(text.c_str(), &user, 0, &end);
    if (end && (end < text.c_str() || end > text.c_str() + text.size())) std::abort();
    sacs_test(text.c_str(), 0);
    return 0;
}
