// The one place where the program waits for local input. Each pass hands
// mouse actions and local keys to the windows and runs the timed callbacks;
// when nothing happened it starts the screen blanker when due and then
// sleeps in poll() until a key, input on a registered descriptor, the next
// timer or a held escape sequence's time-out: a waiting node uses no CPU.
#pragma once

#include <cstdint>
#include <poll.h>

// Window slot of console_windows that holds the screen blanker.
constexpr int CONSOLE_SLOT_BLANKER = 12;

// The longest single sleep (ms); bounds the effect of a wall-clock jump.
constexpr int WAIT_MAX_SLEEP_MS = 10000;

// What the idle loop asks of the host: its poll() (tests install one that
// moves their clock) and the int 60h idle service, which no host has
// (tests install one to see it called). The whole table is installed.
struct WAITHOST {
    int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
    // 1 when the idle service answers its probe.
    int (*idle_probe)();
    // Called with AX = 0 on every idle pass once the probe answered.
    void (*idle_call)();
};
// The system's poll() and no idle service.
extern const WAITHOST WAITHOST_SYSTEM;
void install_wait_host(const WAITHOST& host);
// poll() through the wait host, for the other waits of the program.
int wait_host_poll(pollfd* fds, nfds_t count, int timeout_ms);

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

// Looks for the idle service (the wait host's probe; on this host nothing
// answers) and remembers the answer.
void detect_idle_service();
int idle_service_present();

// Gives the time slice back to a multitasker. Nothing on this host: the
// sleep in poll() is the release.
void release_time_slice();
// Set at start-up when running under DESQview; always 0 on this host.
extern int desqview_present;
