// The sysop's modem terminal on the answer key while modem diagnostics are
// on: typed lines go to the modem, the modem's bytes show in the terminal
// window, and a rate left on the line declares a connection.
#pragma once

// 1 when a connection was declared (SESSION holds the rate), 0 not.
int manual_modem_terminal();

// Console slot of the modem terminal's input row.
inline constexpr int CONSOLE_SLOT_MODEM_TERMINAL = 9;
