// Input of user data typed by callers.
#pragma once

#include <cstddef>

// 1 when a name or setting typed by a caller holds only printable bytes:
// nothing below 20h (so no colour code 10h or display code 1Ch lead-in),
// no 7Fh.
int is_clean_text(const char* text);

// Reads a ten-digit phone number, echoed as (AAA)PPP-NNNN, to the caller or
// (console set) to console window 2. buffer (at least 11 bytes) gets the
// digits; empty when the call ended.
void input_phone(char* buffer, int console);
