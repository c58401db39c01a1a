// Teleconference rooms: the room files N.cht of the node directory, the
// menu commands that create, list and join them, and the room loop.
#pragma once

#include <cstdint>
#include <vector>

#include "layouts/nodequeue.h"

using ROOMMEMBERS = std::vector<CHATMEMBER>;

// The member records from offset 74 up to the end or the first one gone.
// 0, or -1 when the file cannot be read.
int load_room_members(unsigned room, ROOMMEMBERS* list);
// With a header: writes it, 0. Without: rewrites the members not gone and
// cuts the file behind them; the offset behind the last member in the room
// (0: none left), -1 when the file cannot be opened.
long write_room(unsigned room, const ROOMMEMBERS& list, const CHATROOM* header);
// A message to every member in the room (this node too when it is one).
void send_to_room(const ROOMMEMBERS& list, int type, const void* data, int length);
// A leave or kick notice met outside the room loop: a room whose last
// member in the room was this node's is deleted.
void reap_room(const ROOMNOTICE* notice);
// The loop of a caller in a room; returns when the caller leaves, is put
// out or the call ends.
void room_session(unsigned room);

void create_room();
void list_rooms();
void join_room();
