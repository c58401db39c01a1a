// vlnr with a stand-in for the console's key handler that knows only the
// chat keys: F10 starts the chat (split screen when the caller's terminal
// allows it), Shift-F10 the line chat, and the same key during a chat ends
// it. Every other key goes where it goes in vlnr.
#include "apps/vlnr/wiring.h"
#include "platform/input/bios_keys.h"
#include "session/node/node.h"
#include "session/providers/caller_extras.h"
#include "session/providers/sysop_console.h"

namespace {

int chat_keys(int key)
{
    int16_t line_chat = -1;
    if (key == bios_key_f(10)) line_chat = 0;
    if (key == bios_key_shift_f(10)) line_chat = 1;
    if (line_chat < 0 || !caller_extras().sysop_chat_key(line_chat)) return key;
    return 0;  // the wait ends, so a chat loop sees its end
}

}  // namespace

int main(int argc, char** argv)
{
    wire_node_program();
    SYSOPCONSOLE console = sysop_console();
    console.window_key = chat_keys;
    install_sysop_console(console);
    run_node(argc, argv);
}
