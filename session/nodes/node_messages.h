// Messages between the nodes through their queues, this node's status
// header and the scans over every queue.
#pragma once

#include <cstdint>

#include "layouts/nodequeue.h"

// Addresses of several nodes for send_node_msg.
inline constexpr int NODES_OTHERS = -1;
inline constexpr int NODES_ALL = -2;

// Texts (NODEMSG_TEXT) one node may have waiting unread in another node's
// queue: VLNR_NODE_TEXTS_MAX in the environment, from 1 to 10000.
inline constexpr char NODE_TEXTS_MAX_SETTING[] = "VLNR_NODE_TEXTS_MAX";
inline constexpr int NODE_TEXTS_MAX_DEFAULT = 10;
// send_node_msg's answer when that many texts of this node wait there.
inline constexpr int NODE_QUEUE_FULL = -2;

// Appends a message for node (NODES_OTHERS, NODES_ALL: every running node
// with a queue but this one, or with it). At most 82 bytes of data are
// taken. 0, or -1 when the queue of a single node could not take it (the
// error log says which; a node that is not running takes nothing), or
// NODE_QUEUE_FULL for a text when that node has not yet read the texts of
// this node it holds (nothing is logged: the sender is told).
int send_node_msg(int node, int type, const void* data, int length);

// Takes this node's next message; with defer, texts and hang-ups stay while
// the node is busy (activity above 107 other than 127), and the messages
// behind them are taken all the same. 0 when one was taken, else -1.
int read_node_msg(NODEMSG* message, int defer);
// Acts on one message.
void handle_node_msg(const NODEMSG* message);
// Once a second: 0 (handled, or nothing while the session's user record is
// borrowed or while a text this poll showed waits for its key), 1 (no
// queue or nothing in it), 2050 (a message waits for the room loop). The
// texts one poll takes are shown one below the other and wait for one key.
int poll_node_queue();
// Handles messages until none is left that may be taken now.
void drain_node_queue();

// This node's header: the activity, and for a caller on, the caller.
void set_node_status(int16_t activity, const char* text);
void create_node_queue();
void remove_node_queue();

// The header of a running node's queue (this node's always): 0, else -1.
int read_node_header(int node, NODEHDR* header);
// 0 and the alias (36 bytes) when a caller is logged on at that node, else -1.
int get_node_user(char* alias, int node);
// 1 when a running node other than this one has the alias logged on
// (letter case aside).
int is_user_online(const char* alias);
// -1 when a running node other than this one copies files; else 0.
int check_copy_lock();

// 0 or 1: tell the other nodes to go down for an event (1: off hook too)
// and wait until they are; -1 only the wait; 2 and above: this node goes
// down as it was told.
void go_down_for_event(int mode);

// The readable text of a message's data: at most 82 bytes, ending at the
// first NUL, control bytes as '.'; out has room for 83.
void message_text(const NODEMSG* message, char* out);
