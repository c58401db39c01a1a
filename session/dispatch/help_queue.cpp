// The help-screen queue of the menu engine and its two flags, shared by all
// menu loops of a call.

#include <cstdlib>
#include <cstring>

#include "platform/context/run_records.h"
#include "session/dispatch/dispatch_internal.h"
#include "session/prompts/screen_lists.h"
#include "store/logs/logs.h"

namespace {

// The queue owns both the node and its copy of the spec; clear_help_queue frees the two together.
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
    // After a show-help command, an empty queue still accepts a screen, but once it holds one,
    // further screens are ignored until the flags or the queue are cleared.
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
    // Walking the links rather than the nodes lets the first screen be appended like any later
    // one, and keeps the screens in the order they were queued.
    HELPNODE** tail = &queue;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
}

int show_help_queue()
{
    // Both flags are set even when the queue is empty; only the result tells the two cases apart.
    taken = 1;
    for (HELPNODE* h = queue; h; h = h->next) show_screen_list(h->spec);
    shown = 1;
    return queue ? 1 : 0;
}

void mark_help_taken() { taken = 1; }

int queue_help_command(MENUCMD* command)
{
    queue_help_screen(command->data);
    return FEATURE_DONE;
}

// Marks the help as taken without showing it again to an expert or right after it was shown. The
// result is FEATURE_DONE even for an empty queue, unlike show_help_command, which then hands its
// number back to the menu loop.
int show_help_once_command(MENUCMD*)
{
    const SESSION& s = run_session();
    if ((s.user.flags & USERF_EXPERT) || help_shown()) {
        mark_help_taken();
        return FEATURE_DONE;
    }
    if (s.logged_off) return FEATURE_DONE;
    show_help_queue();
    return FEATURE_DONE;
}

int show_help_command(MENUCMD*) { return show_help_queue() ? FEATURE_DONE : FEATURE_TO_LOOP; }
