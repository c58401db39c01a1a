// The caller's choice of a netmail address: typed, looked up in the
// compiled nodelist of the area's network, priced with its cost table,
// confirmed, and held against the caller's netmail credit.
#pragma once

#include <cstdint>

// Modes of lookup_net_address.
enum NETADDRMODE : int16_t {
    NETADDR_ASK = 0,    // ask, look the answer up
    NETADDR_TAKE = 1,   // ask, take the answer as typed
    NETADDR_GIVEN = 2,  // start from the address given; a refusal asks
};

// 1 when an address was accepted (the numbers the answer gives are stored;
// the cost too when a node was looked up), 0 when the caller gave an empty
// answer. Without a compiled nodelist every typed address is accepted.
// An answer holding '?' lists a part of the nodelist (NODELIST::list) and
// asks again.
int lookup_net_address(int16_t* zone, int16_t* net, int16_t* node, int16_t* point, uint16_t* cost, int16_t mode,
                       const char* nodelist_name);
