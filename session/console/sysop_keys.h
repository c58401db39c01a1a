// The sysop's keys at the node's own screen: the window keys of the
// console, and the function and Alt keys that act on the call (time, the
// caller's keyboard and screen, hang-up, chat, hot keys, capture).
#pragma once

#include <cstddef>

// The window keys of the active window: EVT_NONE when one was used, the key
// otherwise.
int handle_window_key(int key);

// A key for the terminal window: the key back when it is not the sysop's;
// 0 when a handled key must end the wait it came from (the chat keys, a
// hot key that typed ahead), else EVT_NONE.
int handle_sysop_key(int key);

// Hot key n (0..7): keystrokes into the type-ahead, or a command line run
// for the sysop.
void run_hotkey(int n);

// The keystrokes of a hot key's text after its backslash: "^^" is one
// caret, a caret and a character the character's control code, a caret at
// the very end is dropped. Writes at most size - 1 bytes and a NUL.
void hotkey_keystrokes(const char* text, char* out, size_t size);

// Opens the capture file by the name the sysop gave (a leading '*' keeps
// escape sequences out, a trailing ':' is dropped, LPTn and PRN mark a
// printer). 0 when it is open, -1 when nothing was opened.
int open_capture(const char* name);
// Closes the capture file when one is open.
void close_capture();

struct MENUCMD;
// Menu command 1000: the command interpreter of COMSPEC for the sysop at a
// local logon. A remote caller is refused: the shell runs on the node's own
// console, where nobody would answer it.
int sysop_shell_command(MENUCMD* command);
