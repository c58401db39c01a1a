// Door locks: a door of kind # or $ runs on one node at a time. The lock is
// a lock file in the node directory held with a lock that dies with its
// holder, so a node that crashed in a door leaves nothing that blocks. The
// file is named from the door name folded to lower case, so "Trade" and
// "TRADE" are one door.
#pragma once

#include <string>

struct DOORLOCK {
    int fd = -1;
    std::string dos_path;
};

// 0 taken, -2 another node is in the door, -1 the lock could not be made
// (logged).
int take_door_lock(const char* name, DOORLOCK* lock);
void release_door_lock(DOORLOCK* lock);

// The lock file's name for a door name: "door-" and the folded name, each
// byte other than a lower-case letter or a digit written as "_xx" in hex.
std::string door_lock_name(const char* name);
