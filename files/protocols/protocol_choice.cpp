#include "files/protocols/protocols.h"

#include "files/protocols/protocol_access.h"

#include <cstring>

#include "layouts/text_field.h"
#include "session/paths/not_available.h"
#include "session/runstate.h"
#include "session/sacs/sacs.h"

namespace {

void copy_text(char* out, size_t size, const char* text)
{
    if (size == 0) return;
    strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

}  // namespace

int16_t protocol_sacs_passes(const char* sacs) { return sacs_test(sacs, 0) ? 1 : 0; }

int16_t select_protocol(int16_t mode, PROTOCOL* out)
{
    if (mode < 0) return find_protocol_by_key(static_cast<char>(-mode), out);
    // The caller's own choice comes with the protocol list.
    report_not_available("Choosing a protocol");
    return -1;
}

void get_protocol_name(const char* default_text, char* out, size_t size)
{
    USERREC& user = run_state().session.user;
    if (user.protocol != 0) {
        PROTOCOL found;
        if (select_protocol(static_cast<int16_t>(-static_cast<int16_t>(user.protocol)), &found) == 0) {
            char name[sizeof found.name];
            get_text_field(name, sizeof name, found.name);
            copy_text(out, size, name);
            return;
        }
    }
    user.protocol = 0;
    copy_text(out, size, default_text);
}
