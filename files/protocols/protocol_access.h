// Shared inside the protocol module: the access test of a record.
#pragma once

#include <cstdint>

// 1 when the condition passes without asking the caller.
int16_t protocol_sacs_passes(const char* sacs);
