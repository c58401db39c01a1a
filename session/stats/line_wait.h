// A short wait of the modem dialogue outside the idle loop.
#pragma once

#include <cstdint>

// Sleeps until the line or the local keyboard has input, or ms pass, then
// lets the serial driver move its bytes. The tests' poll hook of the idle
// loop is used when installed, so their clocks move.
void wait_line_or_key(int32_t ms);
