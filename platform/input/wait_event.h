// The one place where the program waits for local input. Each pass hands
// mouse actions and local keys to the windows and runs the timed callbacks;
// when nothing happened it starts the screen blanker when due and then
// sleeps in poll() until a key, input on a registered descriptor, the next
// timer or a held escape sequence's time-out: a waiting node uses no CPU.
#pragma once

#include <cstdint>
#include <poll.h>

struct CONFIG;

// Window slot of console_windows that holds the screen blanker.
constexpr int CONSOLE_SLOT_BLANKER = 12;

// The longest single sleep (ms); bounds the effect of a wall-clock jump.
constexpr int WAIT_MAX_SLEEP_MS = 10000;

// Calls into the layers that own these services. Every member may be null:
// then no blanker is opened, the screen-blank time is 0 (never), the system
// poll() is used, and no other work is run.
struct INPUTHOOKS {
    // The sysop console's screen blanker handler; gets EVT_INIT to open.
    int (*blanker_msg)(int event);
    // The configuration in force (screen_blank is read from it).
    const CONFIG* (*config)();
    // poll() of the host; tests install one that moves their clock.
    int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
    // Runs the work that the main thread does when it is due (tone queue,
    // UART pump) and returns the monotonic ms at which it is next due, -1
    // when nothing is pending. Called on every pass that found nothing else.
    int64_t (*run_due_work)();
    // The int 60h idle service, called with AX = 0 on every idle pass when
    // detect_idle_service found it.
    void (*idle_call)();
    // Probe of the idle service: 1 when it answers. Null: not present.
    int (*idle_probe)();
};

extern INPUTHOOKS input_hooks;

// Puts every hook back to null (tests).
void reset_input_hooks();

// Descriptors besides the keyboard that end a sleep when they have input
// (the caller's line and the like). Their owner removes them before closing
// them and reads or removes them once they report hang-up; a descriptor
// found closed is dropped. Returns 0, or -1 when the table is full.
constexpr int WAIT_MAX_SOURCES = 16;
int wait_add_fd(int fd, short events);
void wait_remove_fd(int fd);

// Loops until something other than EVT_NONE happens and returns it: a local
// key (extended keys as 256 + scan code) or what a window handler or a timed
// callback answered.
int wait_event();

// Looks for the idle service (through input_hooks.idle_probe; on this host
// nothing answers) and remembers the answer.
void detect_idle_service();
int idle_service_present();

// Gives the time slice back to a multitasker. Nothing on this host: the
// sleep in poll() is the release.
void release_time_slice();
// Set at start-up when running under DESQview; always 0 on this host.
extern int desqview_present;
