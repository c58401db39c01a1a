// A damaged user base: USERREC and userrec.idx from the input (the first
// two bytes give the index's length), then the lookups, the start-up check
// and a new user's name check run on it.
#include <cstring>

#include "fuzz/fuzz_board.h"
#include "session/users/users.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FUZZBOARD board;
    if (!board.put_pair("userrec.idx", "USERREC", data, size)) return 0;
    forget_user_index();
    USERREC u;
    find_user_by_name("Sysop", &u, USERKEY_BOTH);
    find_user_by_name("a", &u, USERKEY_ALIAS);
    read_user_by_number(1, &u);
    check_user_index();
    forget_user_index();
    find_user_by_name("Sysop", &u, USERKEY_REAL_NAME);
    return 0;
}
