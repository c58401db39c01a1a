// The sysop's menu editor (menu command 17 and the waiting-for-call
// screen): the list of menus (create, duplicate, rename, delete, import,
// export, the header settings, packing on leaving), the command list of one
// menu and the form of one command. Every change goes through the menu
// file code, which appends runs and repoints index entries, so an editor
// stopped at any point leaves whole menus.
#pragma once

#include <cstdint>

#include "session/menufiles/menu_files.h"

inline constexpr int MENU_LIST_ROWS = 22;
inline constexpr int MENU_LIST_COLUMNS = 4;
inline constexpr int MENU_LIST_PAGE = MENU_LIST_ROWS * MENU_LIST_COLUMNS;  // 88
inline constexpr int COMMAND_ROWS = 21;
inline constexpr int COMMAND_PAGE = 2 * COMMAND_ROWS;  // 42

void edit_menus();
// The header settings of one entry: Use General, Input type, No cols.
void edit_menu_header(MENUIDX* entry);
// The command list; 1 when the sysop answered yes to "Save?".
int edit_command_list(MENUCMD** list, const char* menu_name);
// The form of one command: 0 done, -1 cancelled (ESC on the first field).
int edit_menu_command(MENUCMD* command, int is_new, const char* menu_name);
// Help texts for the commands that have none, in colours c1 (brackets and
// what follows), c2 (the key) and c3 (the rest).
void generate_help_texts(MENUCMD* list, int c1, int c2, int c3);
// A command with the defaults of a new one: key "/AUTO\", number 0, no
// data, access or help. Null when out of memory.
MENUCMD* new_default_command();
// The top entry after PgUp from top.
long page_up_top(long top);
// The default help-screen name of a menu: its name without blanks, cut to 8.
void default_help_name(const char* menu_name, char* out, size_t size);

int menu_editor_command(MENUCMD* command);  // 17
