// Finding a program the way DOS finds one: names compare without regard to
// case, and ".EXE" or ".COM" may be left off (or written where the host
// program has none). A name with a directory is looked for there only;
// a bare name in the current directory, then in each directory of PATH.
#pragma once

#include <cstddef>

// Writes the host path of the program into out. Returns 0, or the DOS error
// code of a failed start: 2 not found, 3 directory not found, 5 found but
// not executable.
int locate_program(const char* name, char* out, size_t size);
