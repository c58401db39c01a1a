#pragma once
// A data tree in a temporary directory and the real vlnr program started
// on it, with a telnet caller on 127.0.0.1 that plays a scripted terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layouts/config.h"

struct NODEPROCESS {
    int pid = -1;
    std::string out_path;
    std::string err_path;
};

class NodeTree : public ::testing::Test {
protected:
    std::string root;

    void SetUp() override;
    void TearDown() override;

    // vlnr-newconfig into root (C:\CONFIG.DAT, directories under C:\BBS),
    // and the default prompts in the system directory.
    void make_tree();
    // Starts vlnr with the arguments; extra_env entries "NAME=value".
    NODEPROCESS start(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {});
    // Waits for the process to end; its exit code, -1 after a signal or
    // when it did not end within ms.
    int wait_exit(NODEPROCESS& p, int ms);
    void stop(NODEPROCESS& p);
    // Waits until standard error holds count "waiting for calls" lines; the
    // telnet port, 0 when the node did not get there within ms.
    unsigned wait_waiting(const NODEPROCESS& p, int count, int ms);
    std::string file(const std::string& rel) const;
    // C:\CONFIG.DAT rewritten with the changes made to its record.
    void edit_config(void (*change)(CONFIG&));
    // Every file under root with its size and modification time.
    std::string snapshot() const;
};

// What the scripted terminal answers.
struct CALLERSCRIPT {
    bool answer_rip = false;       // "RIPSCRIP015400" to ESC [ !
    bool answer_ansi = true;       // a cursor position to every ESC [ 6 n
    bool answer_avatar = false;    // the probe's cursor moved: ESC [ 2 ; 9 R
    const char* key_at = "(Y/n)";  // send Enter once this text arrived
    const char* key = "\r";
    // The caller hangs up once this text arrived (the logon's name prompt:
    // the node has nothing more to show a caller it does not know).
    const char* hang_up_at = "Your name or alias: ";
};

// Calls the port, plays the script until the node hangs up, the caller
// hangs up at hang_up_at or ms pass; returns everything received. *closed
// says whether the call ended (either side hung up) within ms.
std::string call_node(unsigned port, const CALLERSCRIPT& script, int ms, bool* closed);
