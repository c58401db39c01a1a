// The node's top level: start-up, the configuration load, the call loop,
// the shut-down, and exit_program, the one way the program ends.
#pragma once

#include <cstdint>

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

// Restores the console, writes minsp.inf for STACK, prints the text and
// ends the process with the errorlevel (the exit handler runs).
[[noreturn]] void exit_program(int errorlevel, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Registered as the exit handler: prompt store released, internal driver
// removed, modem.log closed, the node's lock given up.
void exit_cleanup();

// The call loop; returns the last waiting result (-1 when the sysop or a
// take-down ended the run).
int run_call_loop();

// What the node needs from layers built later. A null member keeps the
// default beside it.
struct NODEHOOKS {
    // The configuration editor (run_config_editor): missing 1 = the form for
    // a missing configuration, which saves one and returns or ends the
    // program. Default: missing 1 ends with errorlevel 0 (as leaving the
    // editor without saving), missing 0 does nothing.
    void (*run_config_editor)(int missing, const char* why);
    // The logon with the waiting result; 1 logged on, 0 not. Default 0.
    int (*logon)(int entry_kind);
    // The menu loop until the caller leaves. Default: nothing.
    void (*run_menu_loop)(int start);
    // The logoff events. Default: nothing.
    void (*run_logoff_events)();
    // End of a call that nothing above ended: hang up. Default: the modem
    // is hung up while the caller's carrier is still there.
    void (*end_call)();
    // Node queue: create at start, remove at the end, drain during a
    // take-down. Default: nothing.
    void (*create_node_queue)();
    void (*remove_node_queue)();
    void (*drain_node_queue)();
    void (*go_down_for_event)(int state);
    // This node's down-in-progress marks in the events file. Default: nothing.
    void (*clear_down_marks)();
    // Import of FidoNet stored messages (IMPORT). Default: nothing.
    void (*import_fido_msgs)();
    // The sysop's capture file closed at the end. Default: nothing.
    void (*close_capture)();
    // 1 when a swapped-out copy of the program waits for its child in this
    // process tree, besides the swap layer's own marker. Default 0.
    int (*swapped_copy_running)();
};
void set_node_hooks(const NODEHOOKS* hooks);
const NODEHOOKS& node_hooks();

// Gives every module that waits for them the node's exit path, status
// line, configuration and idle work (the installs of all finished modules).
// Only the first call installs; later calls (run_node makes one) leave the
// tables as the layers above have changed them since.
void install_node_wiring();
