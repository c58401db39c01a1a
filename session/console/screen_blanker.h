// The console's screen blanker: after the configured idle time every window
// is hidden behind a small box that wanders about the screen. With a board
// password configured it locks the console: only that password opens it.
#pragma once

// The blanker's window handler: EVT_INIT opens it (nothing when it is
// open), EVT_SELECT moves it on and shows the time, a key closes it (and
// goes on to the window below) or, with a board password, edits the
// password field; EVT_CLOSE shows the windows again.
int handle_blanker_msg(int event);
