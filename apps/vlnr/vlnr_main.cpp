// VLNR: one node of the board. Everything below the node's top level is
// wired here: the logon, the menus, the access conditions of the file
// services and the caller extras.
#include <cctype>

#include "extras/chat/chat.h"
#include "extras/settings/user_settings.h"
#include "files/areas/area_records.h"
#include "files/protocols/protocols.h"
#include "session/logon/logon.h"
#include "session/menus/menus.h"
#include "session/node/node.h"
#include "session/paths/sessutil_hooks.h"
#include "session/sacs/sacs.h"

namespace {

int sysop_available() { return is_sysop_available(); }

int16_t file_sacs_test(const char* sacs, int16_t allow_input) { return int16_t(sacs_test(sacs, allow_input)); }

bool is_alias_word(const char* arg)
{
    return arg[0] == '/' && std::toupper(static_cast<unsigned char>(arg[1])) == 'L' && arg[2] == '\0';
}

// "/L <alias>" logs that alias on. The run options see both words as
// ordinary text as well, as they always have.
void take_command_line_alias(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; i++) {
        if (is_alias_word(argv[i])) {
            set_command_line_alias(argv[i + 1]);
            return;
        }
    }
}

void install_file_services()
{
    FILEAREANEEDS fa = file_area_needs();
    fa.sacs_test = file_sacs_test;
    install_file_area_needs(&fa);
    PROTOCOLSERVICES ps{};
    ps.sacs_test = file_sacs_test;
    install_protocol_services(&ps);
}

}  // namespace

int main(int argc, char** argv)
{
    // Order matters: the node's installs put in the whole session reset
    // table, which the logon's install replaces with one holding
    // read_limits; the menus' and the caller settings' installs come after
    // the logon's.
    install_node_wiring();
    SESSUTILHOOKS su = sessutil_hooks();
    su.is_sysop_available = sysop_available;
    set_sessutil_hooks(&su);
    install_logon_hooks();
    install_menu_hooks();
    install_setting_hooks();
    install_file_services();

    NODEHOOKS n = node_hooks();
    n.logon = logon;
    n.run_menu_loop = run_menu_loop;
    set_node_hooks(&n);

    take_command_line_alias(argc, argv);
    run_node(argc, argv);
}
