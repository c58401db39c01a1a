// The waiting-for-call screen and the loop behind it: the modem watched for
// a ring, the timers of the screen, and the sysop's functions.
#pragma once

#include <cstdint>

// Results of wait_for_call.
inline constexpr int WAIT_END_PROGRAM = -1;
inline constexpr int WAIT_CALL_READY = -2;
inline constexpr int WAIT_FAST_LOCAL = -3;
inline constexpr int WAIT_AGAIN = -100;
// Timer answer of a ring.
inline constexpr int WFC_RING = -30;

// Timer slots of the waiting-for-call window.
inline constexpr int WFC_TIMER_RING = 1;
inline constexpr int WFC_TIMER_STATS = 2;
inline constexpr int WFC_TIMER_TICK = 3;
inline constexpr int WFC_TIMER_REINIT = 4;
inline constexpr int WFC_TIMER_MAILER = 5;

// Menu items: key of item n (0..14), column n / 5, row n % 5.
inline constexpr char WFC_MENU_KEYS[] = "ABCEFILMPQRTWGO";
inline constexpr int WFC_MENU_ITEMS = 15;

int wait_for_call();
// The preparation of each wait; a negative result ends the wait at once.
int prepare_wait();
// Draws the window (full 1) or its variable fields (0).
void draw_wfc_screen(int full);
// The window's event handler.
int handle_wfc_key(int event);
// 1 go on to the logon, 0 the call ended in the LOGON FRONT menu.
int run_logon_front();
// 0 keep timer 4's interval, 1 keep and restart it, 2 start it now, -1
// re-initialise the modem first and then as 2.
void set_reinit_timer(int mode);

// The menu item selected on the screen (0..14).
int wfc_selected_item();

// What the waiting loop needs from layers built later. A null member keeps
// the default beside it.
struct WAITHOOKS {
    // The front-end mailer hand-off (run_mailer); *start is set with -2.
    // Default -1: no mailer.ctl.
    int (*run_mailer)(int32_t* start);
    // Empty the temporary directory and the download batch queue. Default: nothing.
    void (*clear_temp_dir)();
    // A sysop function of the menu by its key (B C E F M P R G O: the
    // editors; W: the WAITING FOR CALLER menu). Default: nothing.
    void (*run_sysop_function)(int key);
    // Runs a command (run_command). Default: nothing, -1.
    int (*run_command)(const char* command, int flags);
    // The menu LOGON FRONT: 1 go on to the logon, 0 the call ended.
    // Default 1 (no such menu).
    int (*run_logon_front)();
    // One node message (node queue). Default: nothing.
    void (*handle_node_message)();
    // Take the node down for an event (go_down_for_event). Default: nothing.
    void (*go_down_for_event)(int state);
    // Free memory in bytes for the screen. Default: 640 KB.
    long (*free_memory)();
};
void set_wait_hooks(const WAITHOOKS* hooks);

// Called each time a wait is ready (screen drawn, modem initialised,
// timers set); null = nothing.
extern void (*wfc_waiting_notice)();
const WAITHOOKS& wait_hooks();
