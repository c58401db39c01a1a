// limits.ctl, read for the security level of the user on line: every line
// whatever its fields, the limits always within their types.
#include <cstring>

#include "fuzz/fuzz_board.h"
#include "session/logon/logon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FUZZBOARD board;
    if (size < 1) return 0;
    board.state().session.user.online_sl = data[0];
    if (!board.put("limits.ctl", data + 1, size - 1)) return 0;
    read_limits();
    return 0;
}
