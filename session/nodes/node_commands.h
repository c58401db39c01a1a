// The menu commands of several nodes: who is on (700), a text to a node
// (701), the chat rooms (702 to 704) and the sysop's orders to a node
// (706 logon condition, 707 hang-up, 708 take down); the rooms' own are in
// session/nodes/rooms.h.
#pragma once

#include "session/dispatch/dispatch.h"

// The who-is-on list (also the room command /NODES).
void list_nodes();
void send_node_text();
void send_logon_event_sacs();
void send_hangup_text();
void send_take_down();
// 1 when node.<node> is not in the node directory; 0 when it is, or the
// number is negative (an address of several nodes).
int node_lacks_queue(int node);

// One of the commands above as a menu feature (it takes no data).
template <void (*COMMAND)()>
int node_feature(MENUCMD*)
{
    COMMAND();
    return FEATURE_DONE;
}
