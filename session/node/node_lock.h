// One process per node: a lock beside CONFIG.DAT that dies with its holder.
#pragma once

// Takes the node's lock. 0 taken; 1 another live process holds it; -1 the
// lock file could not be made (the node runs without one).
int take_node_lock();
void release_node_lock();
