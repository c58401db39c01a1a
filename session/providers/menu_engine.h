// The menu engine as the logon sees it: the logon front and new-user menus
// run inside the logon, and the logoff lets go of the call's gosub stack.
// The menus install their table once at start-up; until they do,
// MENUENGINE_NOT_BUILT runs no menu.
#pragma once

struct MENUENGINE {
    // Runs the named menu in a nested loop until it returns. Not built:
    // nothing runs.
    void (*run_named_menu)(const char* name);
    // Frees the gosub stack of the call. Not built: nothing.
    void (*free_gosub_stack)();
};

// The members by name, in order (the list of what is not built yet).
inline constexpr const char* MENUENGINE_MEMBERS[] = {"run_named_menu", "free_gosub_stack"};
static_assert(sizeof(MENUENGINE) == sizeof MENUENGINE_MEMBERS / sizeof MENUENGINE_MEMBERS[0] * sizeof(void (*)()));

extern const MENUENGINE MENUENGINE_NOT_BUILT;

const MENUENGINE& menu_engine();
// Replaces the whole table.
void install_menu_engine(const MENUENGINE& table);
