// The help-screen queue of the menu engine and its two flags, shared by all
// menu loops of a call.

#include <cstdlib>
#include <cstring>

#include "session/dispatch/dispatch_internal.h"
#include "session/paths/logs.h"

namespace {

struct HELPNODE {
    char* spec;
    HELPNODE* next;
};

HELPNODE* queue = nullptr;
int shown = 0;
int taken = 0;

}  // namespace

void clear_help_queue()
{
    while (queue) {
        HELPNODE* next = queue->next;
        std::free(queue->spec);
        std::free(queue);
        queue = next;
    }
}

int help_queue_length()
{
    int n = 0;
    for (HELPNODE* h = queue; h; h = h->next) ++n;
    return n;
}

int help_shown() { return shown; }
int help_taken() { return taken; }
void set_help_shown(int on) { shown = on ? 1 : 0; }

void clear_help_flags()
{
    shown = 0;
    taken = 0;
}

void queue_help_screen(const char* spec)
{
    if (queue && taken) return;
    HELPNODE* node = static_cast<HELPNODE*>(std::malloc(sizeof(HELPNODE)));
    char* copy = node ? strdup(spec) : nullptr;
    if (!copy) {
        std::free(node);
        log_error("Out of memory to allocate help screen data");
        return;
    }
    node->spec = copy;
    node->next = nullptr;
    HELPNODE** tail = &queue;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
}

int show_help_queue()
{
    taken = 1;
    for (HELPNODE* h = queue; h; h = h->next) show_display_spec(h->spec);
    shown = 1;
    return queue ? 1 : 0;
}

void mark_help_taken() { taken = 1; }
