// The sysop's status line at the foot of the terminal window.
#pragma once

// The status line as the terminal window's footer, while a caller is logged
// on.
void draw_status_line();

// The six characters of a RIP version as "01.54.00" into out (9 bytes).
char* format_rip_version(char* out, const char* rip_version);
