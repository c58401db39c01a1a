#pragma once
// The idle loop and the window timer slots the key input waits on.

#include "platform/input/timers.h"
#include "platform/input/wait_event.h"
