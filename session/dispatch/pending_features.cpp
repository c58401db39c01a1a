// Commands whose feature belongs to a layer built later. Each is known by
// number and name; until its layer installs the entry point the command
// writes one caller-log line instead of doing nothing without a trace.

#include <cstddef>

#include "session/dispatch/dispatch_internal.h"
#include "session/paths/logs.h"

namespace {

// A row's feature stays null until a layer installs one; number and name are fixed and serve the
// lookup and the log line.
struct PENDING {
    uint16_t number;
    const char* name;
    MENUFEATURE feature;
};

PENDING pending[] = {
    {6, "bulletins", nullptr},
    {15, "event editor", nullptr},
    {16, "configuration editor", nullptr},
    {17, "menu editor", nullptr},
    {40, "top users", nullptr},
    {44, "calls today", nullptr},
    {45, "user list", nullptr},
    {46, "credits", nullptr},
    {48, "usage graph", nullptr},
    {100, "post a message", nullptr},
    {101, "message area editor", nullptr},
    {102, "read messages", nullptr},
    {103, "check personal mail", nullptr},
    {105, "new message counts", nullptr},
    {106, "pack the message area", nullptr},
    {107, "rebuild echoinfo.dat", nullptr},
    {108, "relink replies", nullptr},
    {109, "delete a message area", nullptr},
    {140, "compile the nodelists", nullptr},
    {414, "delete a file area", nullptr},
    {500, "door statistics", nullptr},
    {501, "run a door", nullptr},
    {502, "delete a door statistic", nullptr},
    {700, "who is on", nullptr},
    {701, "send a node message", nullptr},
    {702, "create a chat room", nullptr},
    {703, "list the chat rooms", nullptr},
    {704, "join a chat room", nullptr},
    {706, "node logon event", nullptr},
    {707, "hang up a node", nullptr},
    {708, "take a node down", nullptr},
    {1000, "DOS shell", nullptr},
};

// A linear search that returns the first match, so a number should have just one row. The pointer
// leads into the table itself, which is how install_menu_feature changes a row in place.
PENDING* find_pending(uint16_t number)
{
    for (PENDING& p : pending)
        if (p.number == number) return &p;
    return nullptr;
}

}  // namespace

// Only numbers already listed can be given a feature: 6 is accepted, 7 is refused with -1 and
// changes nothing. Installing null makes the command pending again.
int install_menu_feature(uint16_t number, MENUFEATURE feature)
{
    PENDING* p = find_pending(number);
    if (!p) return -1;
    p->feature = feature;
    return 0;
}

const char* pending_feature_name(uint16_t number)
{
    PENDING* p = find_pending(number);
    return p ? p->name : nullptr;
}

// 0 means the number has no row here and nothing was done. 1 means it was dealt with, even if that
// was only the log line: 6 without a feature logs "Menu command 6 (bulletins) is not available
// yet" and returns 1.
int run_pending_feature(uint16_t number, const char* data)
{
    PENDING* p = find_pending(number);
    if (!p) return 0;
    if (p->feature)
        p->feature(data);
    else
        log_caller("Menu command %u (%s) is not available yet", number, p->name);
    return 1;
}
