/*
 * Keeps one process-wide table of menu functions, filled at first with functions that do nothing,
 * so callers need no null check before start-up installs another.
 */
#include "session/providers/menu_engine.h"

namespace {

void no_menu(const char*) {}
void no_stack() {}

constexpr MENUENGINE NOT_BUILT = {
    .run_named_menu = no_menu,
    .free_gosub_stack = no_stack,
};

MENUENGINE installed = NOT_BUILT;

}  // namespace

const MENUENGINE MENUENGINE_NOT_BUILT = NOT_BUILT;

const MENUENGINE& menu_engine() { return installed; }
void install_menu_engine(const MENUENGINE& table) { installed = table; }
