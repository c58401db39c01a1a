// vl_store_nodelist alone: an address as typed.
#include <cstdio>

#include "store/nodelist/nodelist.h"

int main()
{
    NODEADDR a = parse_node_address("2:250/101.3");
    NODEADDR b = parse_node_address("1:250");
    // A node left out reads as 0. The point of the second address is not compared.
    if (a.zone != 2 || a.net != 250 || a.node != 101 || a.point != 3 || b.zone != 1 || b.net != 250 || b.node != 0) {
        std::fprintf(stderr, "parse_node_address is wrong\n");
        return 1;
    }
    return 0;
}
