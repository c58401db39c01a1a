// newuser.ctl, read for a new user and at validation: every section and
// keyword line whatever it holds, the user's fields always within their
// types. The first byte's lowest bit says whether the caller on line has a
// name yet; the rest is the file.
#include <cstring>

#include "fuzz/fuzz_board.h"
#include "session/logon/logon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FUZZBOARD board;
    if (size < 1) return 0;
    RUNSTATE& rs = board.state();
    // Mode 2 applies whatever the activity and never waits at a pause.
    int mode = 2;
    rs.session.logged_off = 1;
    rs.session.user = USERREC{};
    set_text_field(rs.session.user.alias, data[0] & 1 ? "NEW CALLER" : "");
    if (!board.put("newuser.ctl", data + 1, size - 1)) return 0;
    USERREC user{};
    set_text_field(user.alias, "NEW CALLER");
    apply_newuser_ctl(mode, &user);
    apply_newuser_ctl(mode, &rs.session.user);
    return 0;
}
