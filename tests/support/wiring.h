// How tests start from the program's own wiring, or from none at all.
#pragma once

#include "apps/vlnr/wiring.h"
#include "platform/context/console_link.h"
#include "platform/context/session_link.h"
#include "platform/input/wait_event.h"

// The platform on its own, as tools and the platform's tests run it: no
// session above it, no links between its modules, the system's poll().
inline void unwire_platform()
{
    install_session_link(SESSIONLINK_ABSENT);
    install_console_link(CONSOLELINK_ABSENT);
    install_wait_host(WAITHOST_SYSTEM);
}
