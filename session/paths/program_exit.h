// The one way the program ends.
#pragma once

// Restores the console, writes minsp.inf for the STACK run option, prints
// the text and ends the process with the errorlevel (the exit handlers run).
[[noreturn]] void exit_program(int errorlevel, const char* format, ...) __attribute__((format(printf, 2, 3)));

// exit_program with a text that is printed as it is: the program's exit
// path as the platform and the providers call it.
[[noreturn]] void exit_with_text(int errorlevel, const char* text);
