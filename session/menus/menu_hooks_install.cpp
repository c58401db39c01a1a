// The menu engine's functions for the logon and prompt layers.

#include "session/dispatch/dispatch.h"
#include "session/logon/logon_hooks.h"
#include "session/menus/menus.h"
#include "session/prompts/prompt_hooks.h"
#include "layouts/text_field.h"
#include "session/runstate.h"

namespace {

// Connects the logon and prompt layers to the menu engine by filling two tables of function
// pointers and handing each to its layer.
void run_named_menu(const char* name)
{
    // The nested loop loads whatever menu_name holds, so it is set first.
    set_text_field(run_state().session.menu_name, name);
    run_menu_loop(MENU_LOOP_NESTED);
}

}  // namespace

void install_menu_hooks()
{
    LOGONHOOKS l{};
    l.has_menu = menu_exists;
    l.run_menu = run_named_menu;
    l.free_gosub_stack = free_gosub_stack;
    l.display_file = show_display_spec;
    set_logon_hooks(&l);
    PROMPTHOOKS p{};
    p.show_display_spec = show_display_spec;
    set_prompt_hooks(&p);
}
