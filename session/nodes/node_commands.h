// The menu commands of several nodes: who is on (700), a text to a node
// (701), the chat rooms (702 to 704) and the sysop's orders to a node
// (706 logon condition, 707 hang-up, 708 take down).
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

int whos_on_command(MENUCMD* command);           // 700
int send_node_text_command(MENUCMD* command);    // 701
int create_room_command(MENUCMD* command);       // 702
int list_rooms_command(MENUCMD* command);        // 703
int join_room_command(MENUCMD* command);         // 704
int node_logon_event_command(MENUCMD* command);  // 706
int node_hangup_command(MENUCMD* command);       // 707
int node_take_down_command(MENUCMD* command);    // 708
