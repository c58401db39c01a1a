// VLNR: one node of the board. Everything below the node's top level is
// wired here, including the services of the caller extras.
#include "extras/chat/chat.h"
#include "session/node/node.h"
#include "session/paths/sessutil_hooks.h"

namespace {

int sysop_available() { return is_sysop_available(); }

} // namespace

int main(int argc, char** argv)
{
    install_node_wiring();
    SESSUTILHOOKS su = sessutil_hooks();
    su.is_sysop_available = sysop_available;
    set_sessutil_hooks(&su);
    run_node(argc, argv);
}
