// The readable source of the shipped menus, compiled into menus.idx and
// menus.dta through the same record code the board uses.
//
//   # a comment line (also blank lines)
//   [TOP]                         a new menu, named as written (19 characters)
//   columns = 2                   columns of the generated listing
//   input = caller | one-key | line
//   global = no                   "global menu" is not appended
//   30 | /AUTO\ | data | access | help
//
// A command line is its number, key, data, access condition and help text
// separated by '|'; trailing fields may be left off, blanks around a field
// are dropped (\x20 keeps one), an empty field is "none". In a field \xNN stands for the
// byte NN (hexadecimal: \x1C a display code, \x7C a '|'); any other
// backslash is itself. Keys are stored upper-cased.
#pragma once

#include <cstddef>

#include "session/menufiles/menu_files.h"

struct MENUSOURCE {
    MENUIDX entry;
    MENUCMD* commands;
    MENUSOURCE* next;
};

// Parses the text (NUL-terminated) into a list of menus. Null on error,
// with "line N: what" in error (size bytes); *out then stays null.
int parse_menu_source(const char* text, MENUSOURCE** out, char* error, size_t size);
void free_menu_source(MENUSOURCE* menus);

// Adds every menu of the list to the menu files of the system directory
// (appended runs and index entries). 0, or -1 with the reason in error.
int compile_menu_source(const MENUSOURCE* menus, char* error, size_t size);
