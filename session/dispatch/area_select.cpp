// Area and group choice, installed by the message and file area layer.

#include "session/dispatch/dispatch.h"
#include "session/paths/logs.h"

namespace {

AREASELECTHOOKS hooks{};

const char* kind_name(int kind) { return kind == 0 ? "message" : "file"; }

}  // namespace

// Null removes both hooks. Otherwise only the members that are set replace the installed ones, so
// two layers can each install their own hook without wiping out the other's.
void set_area_select_hooks(const AREASELECTHOOKS* h)
{
    if (!h) {
        hooks = AREASELECTHOOKS{};
        return;
    }
    if (h->select_area) hooks.select_area = h->select_area;
    if (h->select_group) hooks.select_group = h->select_group;
}

// The result says only whether a hook was there to run, not whether an area was chosen. Without
// one, the caller log gets a line.
int call_select_area(int kind, const char* data, int number)
{
    if (!hooks.select_area) {
        log_caller("Choosing a %s area is not available yet", kind_name(kind));
        return 0;
    }
    hooks.select_area(kind, data, number);
    return 1;
}

int call_select_group(int kind, const char* data)
{
    if (!hooks.select_group) {
        log_caller("Choosing a %s group is not available yet", kind_name(kind));
        return 0;
    }
    hooks.select_group(kind, data);
    return 1;
}
