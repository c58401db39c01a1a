/*
 * Answers as a node without neighbours until another table is copied over the first one. One empty
 * function serves all members that take no argument and return nothing, and the members with a
 * result report no waiting message, no other user or a failure.
 */
#include "session/providers/node_queues.h"

namespace {

void nothing() {}
// Returns 1 and not 2050, so a wait at a key is not told of a message.
int no_queue() { return 1; }
int nothing_sent(int, int, const void*, int) { return -1; }
int nobody_else(const char*) { return 0; }
void no_status(int16_t, const char*) {}
void no_down(int) {}
int no_watch() { return -1; }

constexpr NODEQUEUES NOT_BUILT = {
    .create_queue = nothing,
    .remove_queue = nothing,
    .drain_queue = nothing,
    .poll_queue = no_queue,
    .handle_message = nothing,
    .send_message = nothing_sent,
    .is_user_online = nobody_else,
    .set_node_status = no_status,
    .go_down_for_event = no_down,
    .watch_queue = no_watch,
};

NODEQUEUES installed = NOT_BUILT;

}  // namespace

const NODEQUEUES NODEQUEUES_NOT_BUILT = NOT_BUILT;

const NODEQUEUES& node_queues() { return installed; }
void install_node_queues(const NODEQUEUES& table) { installed = table; }
