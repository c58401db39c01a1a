// FidoNet nodelists: nodelist.ctl of the nodelist directory names the
// networks (":name,base"), their private lists ("pvtlist file") and the cost
// table; the compiler writes nodelist.vlf (the compiled lists) and
// nodelist.vli (where each Zone, Region and Host line starts), and the
// look-up finds a node through them and prices a message to it.
//
// Lists are read whole-line (no line is cut), CR LF or LF, and end at the
// end of the file or at a ^Z. Only numeric extensions name a list's
// editions ("nodelist.123"); the newest is the one with the latest file
// date. A look-up never leaves the zone it asked for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/fidomsg.h"

// Where the compiler and the start-up check show what they do. The node
// program puts it on its screen; other programs may leave the default,
// which shows nothing. No member is null.
struct NODELISTSCREEN {
    void (*show_line)(const char* text);  // the progress row cleared, then text at its start
    void (*show_text)(const char* text);  // text at the cursor ("\r" back to the row's start)
    void (*set_colour)(uint16_t attr);
};
extern const NODELISTSCREEN NODELISTSCREEN_SILENT;
// Replaces the whole table.
void set_nodelist_screen(const NODELISTSCREEN& screen);

// Compiles the lists that nodelist.ctl names: 0, or 1 when nodelist.ctl,
// nodelist.vlf or nodelist.vli cannot be opened or written (logged).
int compile_nodelists();

// The start-up check: compiles again when nodelist.ctl or a compiled list
// changed or is gone, or the compiled files are missing or damaged; deletes
// the compiled files when nodelist.ctl is gone. 1 when it compiled.
int check_nodelists();

// The name of the newest edition of base in the nodelist directory, empty
// when there is none.
std::string find_newest_nodelist(const std::string& base);

// The cost table as nodelist.ctl and its cost lists give it.
struct COSTENTRY {
    std::string prefix;  // at most 31 characters
    int16_t cost;
};
struct COSTTABLE {
    int country = 1;
    int in_country = 0;
    int out_of_country = 0;
    std::vector<COSTENTRY> entries;  // in load order: the first match wins
};

// Reads the cost table, and into *base the list base of the network named
// nodelist_name (empty when none matches). 1 when the table is empty.
int load_cost_list(const char* nodelist_name, COSTTABLE* table, std::string* base);

// Cost of a message to the node of this line (its phone number, field 6).
int16_t node_cost(const COSTTABLE& table, std::string_view line);

// An address as typed: "zone:net/node.point", what is missing 0 (zone 1).
struct NODEADDR {
    int zone = 1;
    int net = 0;
    int node = 0;
    int point = 0;
};
NODEADDR parse_node_address(const char* text);

// The compiled nodelist, open for look-ups.
class NODELIST {
public:
    // Reads nodelist.vlf and nodelist.vli; false when either is missing.
    bool open();
    // The line of the node (the Zone, Region or Host line for node 0, the
    // Point line for a point) in the network whose list base is base (the
    // first network when none matches); false when not listed, or Pvt or
    // Down.
    bool find_node(const std::string& base, const NODEADDR& addr, std::string* line);

    // The listing that a typed pattern holding '?' asks for, over the
    // network's nodelist and its private lists: "?" the Zone lines, "z:?"
    // the Region and Host lines of zone z (Host shown as "NET"), "z:n/?" the
    // net's line and its nodes (not Pvt or Down), "z:n/f.?" the node's Point
    // lines. header_kind and header_value are those of the listing's
    // heading (0 zones; 1 zone; 2 the zone's own nodes, 3 region, 4 net; 5
    // points of the address); false when nothing matched.
    struct LISTING {
        int header_kind = -1;
        std::string header_value;
        std::vector<std::string> lines;
    };
    bool list(const std::string& base, const char* pattern, LISTING* out);

private:
    struct LISTTEXT {
        NODELISTFILE entry;
        std::string text;
        bool loaded = false;
    };
    std::vector<LISTTEXT> files_;
    std::vector<NODELISTIDX> index_;
    std::vector<size_t> first_of_file_;  // index_ position of each file's first entry
    const std::string& text_of(size_t file);
    bool find_in_file(size_t file, const NODEADDR& addr, std::string* line, size_t* offset = nullptr);
    size_t network_start(const std::string& base) const;
    void list_file(size_t file, const char* pattern, LISTING* out);
};

// One look-up as netmail posting makes it: the node's line and the cost
// of a message to it, with the cost table of nodelist_name's network. 0
// found, -1 not listed (or a negative cost), -2 no compiled nodelist.
int lookup_node_cost(const char* nodelist_name, const char* address, std::string* line, int16_t* cost);
