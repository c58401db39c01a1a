// The node program's table of menu commands.
#pragma once

#include <cstddef>

#include "session/dispatch/dispatch.h"

extern const MENUCOMMAND MENU_COMMANDS[];
extern const size_t MENU_COMMAND_COUNT;
