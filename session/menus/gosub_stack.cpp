// The gosub stack of the call and menu changes.

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "layouts/text_field.h"
#include "session/dispatch/dispatch.h"
#include "session/menus/menu_internal.h"
#include "session/menus/menus.h"
#include "store/logs/logs.h"
#include "store/records/runstate.h"

namespace {

// Keeps the names of the menus to go back to as a linked list, newest first, and switches the
// current menu. change_menu loads the new menu before it gives up the old one, so a failed load
// leaves the caller's list and session.menu_name as they were. A nested menu loop can have the
// whole stack set aside and put back afterwards.
struct GOSUBNODE {
    char name[52];
    GOSUBNODE* next;
};

GOSUBNODE* stack = nullptr;

}  // namespace

int gosub_depth()
{
    int n = 0;
    for (GOSUBNODE* g = stack; g; g = g->next) ++n;
    return n;
}

void free_gosub_stack()
{
    while (stack) {
        GOSUBNODE* next = stack->next;
        std::free(stack);
        stack = next;
    }
}

void* take_gosub_stack()
{
    GOSUBNODE* s = stack;
    stack = nullptr;
    return s;
}

// Takes ownership of saved, which must come from take_gosub_stack. Whatever is on the stack now is
// freed first, so names left by a nested loop do not leak.
void put_gosub_stack(void* saved)
{
    free_gosub_stack();
    stack = static_cast<GOSUBNODE*>(saved);
}

int change_menu(const char* name, int kind, MENUCMD** list, MENUIDX* entry)
{
    SESSION& s = run_state().session;
    char target[52];
    if (kind == MENU_RETURN) {
        if (!stack) {
            log_error("Attempt to return from gosub on empty stack in menu:%s", s.menu_name);
            return 0;
        }
        GOSUBNODE* top = stack;
        stack = top->next;
        std::memcpy(target, top->name, sizeof target);
        std::free(top);
    } else {
        std::snprintf(target, sizeof target, "%s", name ? name : "");
    }
    // Tested before the load and the push: with 32 names stacked, a further gosub changes nothing.
    if (kind == MENU_GOSUB && gosub_depth() >= MENU_GOSUB_DEPTH_MAX) {
        log_error("Gosub to %s refused: %d menus deep in menu:%s", target, MENU_GOSUB_DEPTH_MAX, s.menu_name);
        return 0;
    }
    MENUCMD* fresh = nullptr;
    MENUIDX fresh_entry;
    int r = load_menu(&fresh, target, &fresh_entry);
    if (r != MENU_OK) {
        if (r == MENU_DAMAGED)
            log_error("Could not load menu:%s (%s)", target, menu_file_error());
        else
            log_error("Could not load menu:%s", target);
        return 0;
    }
    if (kind == MENU_GOTO_CLEAR) free_gosub_stack();
    if (kind == MENU_GOSUB) {
        GOSUBNODE* node = static_cast<GOSUBNODE*>(std::calloc(1, sizeof(GOSUBNODE)));
        if (!node) {
            log_error("Could not push menu on stack");
            free_menu_commands(fresh);
            return 0;
        }
        // The name to return to is the old menu's, so it is read before menu_name is overwritten
        // below.
        get_text_field(node->name, sizeof node->name, s.menu_name);
        node->next = stack;
        stack = node;
    }
    set_text_field(s.menu_name, fresh_entry.name);
    // name may point into this list; target holds a copy, so freeing is possible only now.
    free_menu_commands(*list);
    *list = fresh;
    *entry = fresh_entry;
    clear_help_queue();
    clear_help_flags();
    run_first_commands(fresh);
    return 1;
}

void free_menu_list(MENUCMD* list, int all)
{
    free_menu_commands(list);
    if (all) {
        free_gosub_stack();
        clear_help_queue();
    }
}
