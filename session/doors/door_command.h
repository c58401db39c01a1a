// Door command lines: "program arguments" with codes for the caller's data,
// turned into the program to start and its argv. The arguments are split
// into words first; each word's codes are expanded inside it, so a value
// (an alias with blanks, quotes, ";" or "$(...)") stays one argument and is
// never split again or read by a shell.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Run flags (run_command, run_program).
inline constexpr int RUNF_EXE_ONLY = 0x01;     // only a program, never a batch file
inline constexpr int RUNF_PROTECT = 0x02;      // DOORF_NO_CHDIR and DOORF_HIDE_RETURN
inline constexpr int RUNF_KEEP_SCREEN = 0x04;  // the local screen is left as it is

// Door flags, set by codes of the command line.
inline constexpr int DOORF_KEEP_PORT = 0x01;    // %H
inline constexpr int DOORF_NO_SWAP = 0x02;      // %M
inline constexpr int DOORF_GIVE_TIME = 0x08;    // %!
inline constexpr int DOORF_CLEAR_PAGE = 0x10;   // %#
inline constexpr int DOORF_NO_CHDIR = 0x20;     // %$
inline constexpr int DOORF_HIDE_RETURN = 0x40;  // from RUNF_PROTECT

// The arguments joined by blanks may not be longer than a DOS command tail;
// a longer line fails instead of being cut.
inline constexpr size_t DOOR_TAIL_MAX = 126;

struct DOORCOMMAND {
    std::string program;                  // the program to start (a host path)
    std::vector<std::string> argv;        // argv[0] included
    std::string work_dir;                 // host directory of the program
    std::vector<std::string> data_files;  // host paths of the door data files made
};

// Builds the command; door flags, or -1 when the program is not found (or
// not allowed by RUNF_EXE_ONLY), %S fails or the line is too long.
// extra1 and extra2 (may be null) are the texts of %1 and %2. Data files
// made before a failure are listed in out->data_files all the same.
int build_door_command(const char* program, const char* arguments, int run_flags, const char* extra1,
                       const char* extra2, DOORCOMMAND* out);
