// The node queue files node.N of the node directory as files: opening one
// under the share modes of the nodes, the owner's liveness lock, the header
// and the scan of the directory.
//
// A node is alive exactly while its process holds an exclusive flock() on
// its node.N (flock locks are apart from the share modes' record locks and
// die with their holder). The owner rewrites its queue through a new file
// and a rename; whoever opens a queue checks after taking the share locks
// that the path still names the file it holds, so nothing is ever written
// into a queue that has just been replaced.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "layouts/nodequeue.h"

// Waits of an open while another node holds the file: one try every
// QUEUE_RETRY_MS for at most QUEUE_WAIT_MS of real time.
inline constexpr int QUEUE_RETRY_MS = 1;
inline constexpr int QUEUE_WAIT_MS = 10000;

enum QUEUEOPEN {
    QUEUE_OPENED = 0,
    QUEUE_MISSING = -1,  // no node.N, or no node directory
    QUEUE_BUSY = -2,     // another node held it for all of QUEUE_WAIT_MS
    QUEUE_FAILED = -3,   // the host refused (logged by the caller)
};

struct QUEUEFILE {
    int fd = -1;
    int node = 0;
    long size = 0;  // bytes when it was opened
};

// The host path of name in the configured node directory; -1 when the
// directory cannot be translated or the result does not fit.
int node_dir_host_path(char* out, size_t size, const char* name);

// The node number a directory entry stands for: "node.N" with N all digits
// and 1..255 (no sign, no blanks, nothing behind); else 0.
int queue_number_of(const char* entry_name);

// The numbers of every queue in the node directory, ascending, into
// numbers (room for NODE_NUMBER_MAX). Returns how many.
int list_queue_nodes(int* numbers);

// Opens node.<node>: writer (update; denies every other open) or reader
// (shares with other readers). QUEUEOPEN result; q holds the descriptor
// and the size when QUEUE_OPENED.
int open_queue(int node, int writer, QUEUEFILE* q);
// The same open for any file of the node directory that its writers
// replace through a new file and a rename (q->node stays 0).
int open_node_file(const char* name, int writer, QUEUEFILE* q);
void close_queue(QUEUEFILE* q);

// 1 when the owner of the opened queue is running, else 0.
int queue_owner_alive(const QUEUEFILE* q);
// 0 when node is not running: it has no queue, or nobody holds the
// liveness lock of its queue; else 1 (also when the host cannot tell).
int node_alive(int node);

// The header of an opened queue; -1 when the file is shorter than a header.
int read_queue_header(const QUEUEFILE* q, NODEHDR* header);
int write_queue_header(const QUEUEFILE* q, const NODEHDR* header);

// ---- the owner's side ------------------------------------------------------

// Makes this node's queue anew (an empty header, no messages) and takes its
// liveness lock. 0, or -1 with errno.
int create_own_queue(int node);
// Lets the liveness lock go; with remove, deletes the file first.
void release_own_queue(int node, int remove);
// 1 while this process holds a queue's liveness lock.
int holds_own_queue();
// This node's queue as a writer through the descriptor of its liveness
// lock (no open of its own: the status is written often). QUEUEOPEN result;
// q is given back with end_own_queue, never close_queue.
int begin_own_queue(QUEUEFILE* q);
void end_own_queue(QUEUEFILE* q);
// When node.N is no longer the file the liveness lock is on (another
// program replaced or removed it), the lock is taken on what is there now,
// or the queue made anew. 0 nothing to do, 1 done (the header may have
// lost this node's status), -1 when neither worked. size, when given, gets
// the queue's length as seen on 0, else -1.
int keep_own_queue(off_t* size = nullptr);
// Replaces this node's queue, which q holds as writer, by a file with the
// header alone (read_offset 0) through a new file and a rename; the
// liveness lock moves to the new file. q is closed. 0, or -1 when only the
// old file could be cut back instead.
int compact_own_queue(QUEUEFILE* q, const NODEHDR* header);
