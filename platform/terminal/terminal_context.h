#pragma once
// The records the terminal consults, and its terminal window, in one place.

#include "platform/context/run_records.h"
#include "platform/screen/window.h"

inline SESSION& term_session() { return run_session(); }
inline CONFIG& term_config() { return run_config(); }
inline RUNOPTS& term_runopts() { return run_options(); }
inline int term_node() { return run_node_number(); }

// The caller's terminal language (TERM_ASCII, TERM_ANSI, TERM_AVATAR).
inline int term_language() { return session_emulation(term_session()); }

// The terminal window: console window slot 0.
inline int term_window_id() { return console_windows[0]; }
inline WINDOW* term_window() { return win_find(console_windows[0]); }
