// The node program's wiring: what is still "not built" is exactly the
// checked-in list, and the table of menu commands is one row per number.
#include "apps/vlnr/wiring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "apps/vlnr/menu_commands.h"

namespace {

std::vector<std::string> checked_in_list()
{
    std::ifstream in(std::string(VL_SOURCE_DIR) + "/tests/apps/vlnr/unbuilt.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(NodeWiring, WhatIsNotBuiltYetIsTheCheckedInList)
{
    wire_node_program();
    std::vector<std::string> now = list_unbuilt();
    // A member that is built takes its line out of tests/apps/vlnr/unbuilt.txt;
    // a new member that is not built adds one.
    EXPECT_EQ(joined(now), joined(checked_in_list()));
}

TEST(NodeWiring, EveryMenuNumberHasOneRowWithAName)
{
    std::set<unsigned> seen;
    for (size_t i = 0; i < MENU_COMMAND_COUNT; i++) {
        const MENUCOMMAND& row = MENU_COMMANDS[i];
        ASSERT_LE(row.first, row.last) << row.name;
        ASSERT_NE(row.name, nullptr);
        EXPECT_GT(std::strlen(row.name), 3u) << row.first;
        for (unsigned n = row.first; n <= row.last; n++) EXPECT_TRUE(seen.insert(n).second) << "number " << n;
    }
    // The numbers that belong to the menu loop itself have no row.
    for (unsigned n : {2u, 21u, 22u, 23u, 24u, 25u, 26u}) EXPECT_EQ(seen.count(n), 0u) << n;
}

}  // namespace
