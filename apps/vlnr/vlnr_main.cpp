// VLNR: one node of the board.
#include <cctype>
#include <sys/stat.h>

#include "apps/vlnr/wiring.h"
#include "session/logon/logon.h"
#include "session/node/node.h"

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
    // Whatever the node or its libraries create is kept from other users of
    // the host: the data tree holds caller names, cities and logs.
    umask(027);
    wire_node_program();
    take_command_line_alias(argc, argv);
    run_node(argc, argv);
}
