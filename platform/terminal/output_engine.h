#pragma once
// The output engine: every byte a caller sees passes through out_write, which
// writes it to a console window (the local copy of the caller's screen), to
// the caller through the FOSSIL driver and to the capture file. It wraps
// words, turns LF into CR LF, counts lines for paging, turns colour codes
// (10h + attribute) into the caller's sequences and runs display codes (1Ch).

#include <cstdint>

#include "platform/screen/window.h"
#include "platform/terminal/outstate.h"

// Writes length bytes (NULs included). A null window: nothing anywhere.
void out_write(const char* text, uint16_t length, WINDOW* w);

// Hands the caller bytes the engine holds to the driver. out_write does so
// before it returns unless output is held; every other call of the FOSSIL
// driver does so first (console_link().flush_output), so the bytes keep
// their order with anything else sent and are out before any wait.
void flush_caller_output();

// Output held from here to the matching release: the bytes of every
// out_write in between leave together, in blocks as large as the engine's,
// at the release (or earlier, when a block fills or the driver is called
// for anything else). Holds nest.
void hold_caller_output();
void release_caller_output();

// A hold for the life of a scope.
struct OUTPUTHOLD {
    OUTPUTHOLD() { hold_caller_output(); }
    ~OUTPUTHOLD() { release_caller_output(); }
    OUTPUTHOLD(const OUTPUTHOLD&) = delete;
    OUTPUTHOLD& operator=(const OUTPUTHOLD&) = delete;
};

// page_lines = lines when enable is nonzero, else 0; restarts the line count
// and clears the non-stop flag.
void set_page_length(uint8_t lines, uint16_t enable);

// The window library's local-only writer: a NUL-terminated text into the
// window through its emulation, each LF as CR LF outside a sequence, then
// the cursor placed. A null window: nothing.
void win_write(const char* text, WINDOW* w);
