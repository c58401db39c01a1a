// The node queues: messages between the nodes of the board, who is on where,
// and taking the nodes down for an event. The queues install their table
// once at start-up; until they are built NODEQUEUES_NOT_BUILT answers as a
// node that is alone: no queue, nobody else on, nothing sent.
#pragma once

#include <cstdint>

struct NODEQUEUES {
    // This node's queue made at start-up and removed at the end. Not built:
    // nothing.
    void (*create_queue)();
    void (*remove_queue)();
    // Handles every message waiting in this node's queue. Not built:
    // nothing.
    void (*drain_queue)();
    // Once a second while a caller waits at a key: 2050 when a message
    // waits for the caller in a room, else 0 or 1. Not built: 1.
    int (*poll_queue)();
    // One message, at the waiting-for-call screen. Not built: nothing.
    void (*handle_message)();
    // Sends a message of a type to a node (-1: every other node). 0 or -1.
    // Not built: nothing sent, -1.
    int (*send_message)(int node, int type, const void* data, int length);
    // 1 when the alias is on line at another node. Not built: 0.
    int (*is_user_online)(const char* alias);
    // Publishes this node's activity and status text. Not built: nothing.
    void (*set_node_status)(int16_t code, const char* text);
    // Takes the node down for an event (state 0 and 1 tell the other nodes
    // first, 2 this node alone). Not built: nothing.
    void (*go_down_for_event)(int state);
    // A descriptor that turns readable when this node's queue may hold news
    // (written into, replaced or removed), for a wait to poll: each call
    // empties it and renews the watch on the queue now there, so call it
    // before every look at the queue. -1 when the host cannot watch the
    // queue (look at it once a second). Not built: -1.
    int (*watch_queue)();
};

// The members by name, in order (the list of what is not built yet).
inline constexpr const char* NODEQUEUES_MEMBERS[] = {
    "create_queue", "remove_queue",   "drain_queue",     "poll_queue",        "handle_message",
    "send_message", "is_user_online", "set_node_status", "go_down_for_event", "watch_queue"};
static_assert(sizeof(NODEQUEUES) == sizeof NODEQUEUES_MEMBERS / sizeof NODEQUEUES_MEMBERS[0] * sizeof(void (*)()));

// Node message types the session sends.
inline constexpr int NODEMSG_USERS_MOVED = 3;  // no data
inline constexpr int NODEMSG_USER_SAVED = 4;   // data: the 2-byte record index
inline constexpr int NODE_ALL_OTHERS = -1;

extern const NODEQUEUES NODEQUEUES_NOT_BUILT;

const NODEQUEUES& node_queues();
// Replaces the whole table.
void install_node_queues(const NODEQUEUES& table);
