// Page-full handling, the pauses and the listing support of the output
// engine.
#pragma once

#include "platform/terminal/outstate.h"

// Starts a listing the caller may stop: clears the aborted flag, sets the
// may-stop and non-stop-offered flags.
void begin_list_output();

// Recomputes the page length: the terminal window's height (at least 5) for
// a local call, term_rows for a remote one, less the kept rows; the more
// prompt only with the caller's pause setting; no page handler.
void reset_paging();

// Copies a saved output state back, or clears it (saved null). The
// no-escapes-into-capture flag keeps its current value while a capture file
// is open, and is cleared otherwise.
void restore_output_state(const OUTSTATE* saved);

// The pauses: 0 wait for Enter, 2 Enter or a blank (1 for a blank), 1 the
// more prompt (its yes/no/non-stop answer).
int pause_prompt(int kind);

// The output engine's page-full call. Returns 0.
int handle_page_full();

// Starts a new page; with flag set on a graphics terminal and the caller's
// full-screen viewer setting, later pages are rewritten below the cursor.
void restart_page(int flag);

// Clears the terminal below its kept rows.
void clear_page_below();
