// The node program's map: every provider installed, in layer order.
#pragma once

#include <string>
#include <vector>

// Installs every provider of the node program, the run's records and the
// table of menu commands. The program calls it first; tests call the same
// and then put in only what they must control (line, clock, data tree).
void wire_node_program();

// What is still the "not built" default: "provider.member" for each member
// of an installed provider that is still its not-built table's, and
// "menu NNN name" for each menu command without a feature.
std::vector<std::string> list_unbuilt();
