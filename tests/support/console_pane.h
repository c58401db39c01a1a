// A real node program on a tmux pane: its console is the pane, keys reach
// it through send-keys and what it shows comes back through capture-pane.
#pragma once

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/command_output.h"
#include "tests/support/real_wait.h"
#include "tests/support/tmux_server.h"

// The pane's tmux server is its own (tests/support/tmux_server.h).
class ConsolePane {
public:
    explicit ConsolePane(const std::string& name) : session(name + std::to_string(getpid())), server(tmux_server(name))
    {}
    ~ConsolePane() { close(); }

    // Runs the shell command on a new 80 x 25 pane.
    void open(const std::string& command)
    {
        command_output(tmux() + "new-session -d -x 80 -y 25 -s " + session + " \"" + command + "\"");
    }
    // Ends the pane with its server.
    void close() { end_tmux_server(server); }

    std::string text() { return command_output(tmux() + "capture-pane -p -t " + session); }
    // True once the pane shows every one of the texts at the same time.
    bool shows(const std::vector<std::string>& texts)
    {
        return poll_real_until(
            [&] {
                std::string p = text();
                for (const std::string& t : texts)
                    if (p.find(t) == std::string::npos) return false;
                return true;
            },
            std::chrono::milliseconds(50));
    }
    // True once the pane no longer shows the text.
    bool hides(const std::string& gone)
    {
        return poll_real_until([&] { return text().find(gone) == std::string::npos; }, std::chrono::milliseconds(50));
    }
    // Characters as they stand; a key by its tmux name (Enter, PgDn, F10, S-F3).
    void type(const std::string& chars) { command_output(tmux() + "send-keys -l -t " + session + " '" + chars + "'"); }
    void press(const std::string& key_name) { command_output(tmux() + "send-keys -t " + session + " " + key_name); }

private:
    std::string tmux() const { return tmux_command(server); }
    std::string session;
    TMUXSERVER server;
};
