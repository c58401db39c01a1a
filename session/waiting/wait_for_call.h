// The waiting-for-call screen and the loop behind it: the modem watched for
// a ring, the timers of the screen, and the sysop's functions.
#pragma once

#include <cstdint>

#include "session/stats/wfc_screen.h"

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

int wait_for_call();
// The preparation of each wait; a negative result ends the wait at once.
int prepare_wait();
// 1 go on to the logon, 0 the call ended in the LOGON FRONT menu.
int run_logon_front();
// 0 keep timer 4's interval, 1 keep and restart it, 2 start it now, -1
// re-initialise the modem first and then as 2.
void set_reinit_timer(int mode);
