#pragma once
// The idle loop and the window timer slots the key input waits on.

#include <cstdint>

int wait_event();
int win_set_timer(int id, int slot, int32_t interval, int start, int (*callback)());
