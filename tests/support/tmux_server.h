// A tmux server of a test's own, for the tests that run a program on a
// tmux pane: it starts without a configuration file, from the test's own
// environment, and listens on a socket named after the test's process, so
// what another test, a user's tmux or a .tmux.conf left in a shared server
// never reaches the pane.
#pragma once

#include <unistd.h>

#include <string>

#include "tests/support/command_output.h"

struct TMUXSERVER {
    std::string socket;
};

// The server for name (started by the first command that opens a session).
inline TMUXSERVER tmux_server(const std::string& name)
{
    return {"/tmp/vl_tmux_" + name + "_" + std::to_string(getpid())};
}

// "tmux" on that server, followed by a blank: a command is appended.
inline std::string tmux_command(const TMUXSERVER& server) { return "tmux -f /dev/null -S '" + server.socket + "' "; }

// Ends the server with every session on it and removes its socket, which a
// server that was killed or ran out of sessions leaves behind.
inline void end_tmux_server(const TMUXSERVER& server)
{
    command_output(tmux_command(server) + "kill-server 2>/dev/null");
    unlink(server.socket.c_str());
}
