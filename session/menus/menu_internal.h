// Shared between the files of the menu engine.
#pragma once

#include "session/menufiles/menu_files.h"

// Hands out the gosub stack (leaving it empty) and puts a saved one back.
void* take_gosub_stack();
void put_gosub_stack(void* saved);

// Key tests of the special keys.
bool key_is(const MENUCMD* c, const char* key);         // exactly
bool key_is_nocase(const MENUCMD* c, const char* key);  // case ignored
