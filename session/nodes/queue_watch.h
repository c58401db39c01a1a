// This node's queue watched through the host's file notices, so that a
// waiting node sleeps until a message can be there instead of looking once
// a second.
#pragma once

// The descriptor that turns readable when node.N (this node's queue) may
// hold news: written into, replaced or removed. Each call empties what the
// descriptor holds and renews the watch on the file that node.N names now
// (the owner replaces its queue by a rename when it compacts it), so call it
// before each look at the queue: what comes after the call, the look
// included, leaves a notice. -1 when the host cannot watch it now: no
// notices, or no node.N (the next look at the queue makes it anew).
int watch_node_queue();
