// The node program's wiring: what is still "not built" is exactly the
// checked-in list, every installed member can be called, and the table of
// menu commands is one row per number.
#include "apps/vlnr/wiring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "apps/vlnr/menu_commands.h"
#include "platform/context/console_link.h"
#include "platform/context/session_link.h"
#include "session/providers/caller_extras.h"
#include "session/providers/events.h"
#include "session/providers/file_base.h"
#include "session/providers/menu_engine.h"
#include "session/providers/message_base.h"
#include "session/providers/node_queues.h"
#include "session/providers/program_runner.h"
#include "session/providers/sysop_console.h"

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

template <typename TABLE>
bool has_null_member(const TABLE& table)
{
    constexpr size_t SLOT_SIZE = sizeof(void (*)());
    static_assert(sizeof(TABLE) % SLOT_SIZE == 0);
    const char* bytes = reinterpret_cast<const char*>(&table);
    const char zero[SLOT_SIZE] = {};
    for (size_t i = 0; i < sizeof(TABLE); i += SLOT_SIZE)
        if (std::memcmp(bytes + i, zero, SLOT_SIZE) == 0) return true;
    return false;
}

TEST(NodeWiring, WhatIsNotBuiltYetIsTheCheckedInList)
{
    wire_node_program();
    std::vector<std::string> now = list_unbuilt();
    // A feature's issue that builds a member removes its line from
    // tests/apps/vlnr/unbuilt.txt; a new member that is not built adds one.
    EXPECT_EQ(joined(now), joined(checked_in_list()));
}

TEST(NodeWiring, EveryInstalledMemberCanBeCalled)
{
    wire_node_program();
    EXPECT_FALSE(has_null_member(session_link()));
    EXPECT_FALSE(has_null_member(console_link()));
    EXPECT_FALSE(has_null_member(message_base()));
    EXPECT_FALSE(has_null_member(file_base()));
    EXPECT_FALSE(has_null_member(caller_extras()));
    EXPECT_FALSE(has_null_member(program_runner()));
    EXPECT_FALSE(has_null_member(node_queues()));
    EXPECT_FALSE(has_null_member(events()));
    EXPECT_FALSE(has_null_member(sysop_console()));
    EXPECT_FALSE(has_null_member(menu_engine()));
    // The not-built tables themselves, which are what a later feature
    // starts from.
    EXPECT_FALSE(has_null_member(SESSIONLINK_ABSENT));
    EXPECT_FALSE(has_null_member(CONSOLELINK_ABSENT));
    EXPECT_FALSE(has_null_member(MESSAGEBASE_NOT_BUILT));
    EXPECT_FALSE(has_null_member(FILEBASE_NOT_BUILT));
    EXPECT_FALSE(has_null_member(CALLEREXTRAS_NOT_BUILT));
    EXPECT_FALSE(has_null_member(PROGRAMRUNNER_NOT_BUILT));
    EXPECT_FALSE(has_null_member(NODEQUEUES_NOT_BUILT));
    EXPECT_FALSE(has_null_member(EVENTS_NOT_BUILT));
    EXPECT_FALSE(has_null_member(SYSOPCONSOLE_NOT_BUILT));
    EXPECT_FALSE(has_null_member(MENUENGINE_NOT_BUILT));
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
