// The sysop's looks into the running node: the session's live state on one
// page, and the program's memory as this host's allocator reports it. Both
// are console windows that any key closes; nothing goes to the caller.
#pragma once

#include <cstddef>

// Free memory in bytes: what the allocator holds free plus what the host
// would still give the program (the waiting screen shows it in KB).
long free_memory();

// The session page (Shift-Tab) and the memory page (Alt-M).
void show_session_debug();
void show_memory_debug();

// The lines of the session page into out, one per line.
void format_session_debug(char* out, size_t size);
