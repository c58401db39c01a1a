// The platform's own answers to what its lower modules ask of its upper
// ones: the output engine, the keyboards, the mouse, the serial driver and
// the tone queue.
#pragma once

#include <cstdint>

#include "platform/context/console_link.h"

extern const CONSOLELINK CONSOLELINK_PLATFORM;

// The work the interrupts did on a PC, run on the main thread when due: the
// FOSSIL service moves its bytes, the internal driver's machine is pumped,
// the idle loop learns which descriptor to wait on, the tone queue plays.
// Returns the monotonic ms at which it is next due, -1 when nothing waits;
// bytes that arrived in this pass make it "due now".
int64_t run_platform_due_work();
