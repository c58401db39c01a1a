#include "files/protocols/protocols.h"

#include "files/protocols/protocol_access.h"

#include <cstring>

#include "layouts/text_field.h"
#include "session/runstate.h"

namespace {

PROTOCOLSERVICES g_services = {};

void copy_text(char* out, size_t size, const char* text)
{
    if (size == 0) return;
    strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

}  // namespace

void install_protocol_services(const PROTOCOLSERVICES* services)
{
    g_services = services != nullptr ? *services : PROTOCOLSERVICES{};
}

int16_t protocol_sacs_passes(const char* sacs)
{
    if (g_services.sacs_test != nullptr) return g_services.sacs_test(sacs, 0) ? 1 : 0;
    return sacs[0] == '\0' ? 1 : 0;
}

int16_t select_protocol(int16_t mode, PROTOCOL* out)
{
    if (mode < 0) return find_protocol_by_key(static_cast<char>(-mode), out);
    return g_services.select_protocol ? g_services.select_protocol(mode, out) : -1;
}

char ask_protocol_key() { return g_services.ask_protocol_key ? g_services.ask_protocol_key() : 0; }

void edit_protocols()
{
    if (g_services.edit_protocols) g_services.edit_protocols();
}

int16_t run_protocol(PROTOCOL* protocol, const char* file, int16_t mode)
{
    return g_services.run_protocol ? g_services.run_protocol(protocol, file, mode) : -1;
}

int16_t scan_received_files(PROTOCOL* protocol, int16_t exit_code, RECVFILE** list)
{
    return g_services.scan_received_files ? g_services.scan_received_files(protocol, exit_code, list) : -1;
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
