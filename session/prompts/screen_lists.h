// Screen lists: the data of the menu command that shows screens, of queued
// help screens and of the display code that shows files.
#pragma once

// Shows one screen list: names separated by commas, "/ALL" for each in
// turn (else one at random), "/T=n" options (kind 1..5 a forced variant, 6
// and 7 the message or file area's own screen, 8 no stop, 16 wait, 32 only
// when it exists, 64 and 128 codes and colours as text).
void show_screen_list(const char* list);
