// The mark a swapped-out copy leaves for the programs started below it.
//
// While a child runs, its environment carries VLNRSWAP: one entry
// "<process id>:<swap name>" for every copy that is swapped out above it,
// outermost first, separated by ';'. A program started from a shell of such
// a child inherits it and can tell that a copy of the main program is
// resident above it.
#pragma once

// Name of the environment marker.
extern const char SWAP_MARKER_NAME[];  // "VLNRSWAP"

// 1 when a copy with the default swap name ("VELNOR", first six characters
// compared) is swapped out above this process and still alive; else 0.
int find_resident_copy();
// The same for any swap name prefix (up to 8 characters).
int find_resident_copy_named(const char* name_prefix);

// The marker value a child of this process gets: the inherited entries plus
// this process with its swap name. Written into out (terminated); returns 0,
// or -1 when it does not fit.
int build_swap_marker(char* out, unsigned size);
