// An orderly end asked for from outside: SIGTERM, or SIGHUP when the
// sysop's terminal goes away. The handler only notes the request and wakes
// the idle loop; the program then ends the call in progress as a hang-up
// would and leaves through its own exit path, so nothing is left half
// written. A second signal ends the process at once.
#pragma once

// Takes SIGTERM and SIGHUP (a signal that is ignored, as under nohup, stays
// ignored). Call again after anything else installed handlers for them.
void install_shutdown_signals();

// 1 once an orderly end was asked for.
int shutdown_requested();

// The read end of a pipe that becomes readable when the end is asked for,
// for poll(); -1 before install_shutdown_signals. Reading it is
// drain_shutdown_wake's job.
int shutdown_wake_fd();
void drain_shutdown_wake();

// As if the signal had come once (tests), and back to no request.
void request_shutdown();
void clear_shutdown_request();
