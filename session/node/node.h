// The node's top level: start-up, the configuration load, the call loop,
// the shut-down, and exit_program, the one way the program ends.
#pragma once

#include <cstdint>

#include "session/paths/program_exit.h"

// Errorlevel when a second process starts for a node that already runs.
inline constexpr int NODE_BUSY_ERRORLEVEL = 1;
// The telnet line a port gets when its VLNRCOMn setting is absent.
inline constexpr char DEFAULT_LINE_SETTING[] = "telnet 127.0.0.1:2323";
// Environment setting of the default line (overrides DEFAULT_LINE_SETTING).
inline constexpr char DEFAULT_LINE_ENV[] = "VLNR_LINE";

// The program's main routine; never returns.
[[noreturn]] void run_node(int argc, const char* const* argv);

// CONFIG, SESSION and SYSSTAT loaded, the serial port opened.
void load_system();

// Registered as the exit handler: prompt store released, internal driver
// removed, modem.log closed, the node's lock given up.
void exit_cleanup();

// The call loop; returns the last waiting result (-1 when the sysop or a
// take-down ended the run).
int run_call_loop();
