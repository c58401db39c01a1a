// The menu engine: the loop that runs a menu (automatic commands, prompt,
// key or line input, matching with access conditions, goto, gosub, return
// and labels) for the session after logon, the logon front menu, the
// new-user menu and menus nested in other features.
#pragma once

#include "session/menufiles/menu_files.h"

// Deepest gosub nesting. A gosub beyond it is refused with an error-log
// line and the menu goes on, so a menu that gosubs into itself stops here.
inline constexpr int MENU_GOSUB_DEPTH_MAX = 32;
// Menu changes the automatic commands may make before the caller is asked
// again; past it further changes are refused (one error-log line), so
// menus that jump to each other on their own cannot spin for ever.
inline constexpr int MENU_AUTO_CHANGES_MAX = 64;
inline constexpr int MENU_INPUT_SIZE = 51;  // 50 characters and the NUL

// Loop modes.
inline constexpr int MENU_LOOP_SESSION = 0;  // the call after logon, from "top"
inline constexpr int MENU_LOOP_NESTED = 2;   // SESSION.menu_name already set

// change_menu kinds.
inline constexpr int MENU_GOTO = 0;
inline constexpr int MENU_GOSUB = 1;
inline constexpr int MENU_RETURN = 2;
inline constexpr int MENU_GOTO_CLEAR = 6;

void run_menu_loop(int mode);
void run_nested_menu(const char* name);
// Runs the named menu from the top in a nested loop (the logon front, the
// new-user and the waiting-for-call menus); nothing when the menu file has
// no such menu.
void run_named_menu(const char* name);
void run_event_menu_command(const char* text);
int run_first_commands(MENUCMD* list);
int change_menu(const char* name, int kind, MENUCMD** list, MENUIDX* entry);
int command_allowed(const MENUCMD* command, int allow_input);
void read_menu_input(const char* prompt, MENUCMD* list, char* input, int input_type);
void list_menu_keys(MENUCMD* list, const char* separator);
void print_menu_listing(MENUCMD* list, int columns, const char* data);
void free_menu_list(MENUCMD* list, int all);

// The gosub stack of the call.
int gosub_depth();
void free_gosub_stack();
