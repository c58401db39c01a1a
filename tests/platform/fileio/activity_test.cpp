/*
 * Checks which activity codes are recorded and published for a node, and how the lowest stack mark
 * is kept. The fake node supplies the current code and collects the published statuses, so it is
 * installed before the calls and removed after them. One test runs without it, to show that the
 * platform's own record then holds the code.
 */
#include "platform/fileio/activity.h"

#include "fake_node.h"

#include <gtest/gtest.h>

namespace {

struct ActivityCase {
    int16_t current, code, expect;
};

TEST(SetActivity, LoggedOnCodesWaitUntilTheCallerIsKnown)
{
    FakeNode n;
    install_fake_node(&n);
    // A row holds the current code, the code asked for and the code expected afterwards. From 1,
    // 5, 6 or 8 a logged-on code such as ACT_MENU is refused and the old one stays; from 7, 9 or
    // 108 it is taken.
    const ActivityCase cases[] = {
        {5, ACT_MENU, 5},          {5, ACT_CHAT, ACT_CHAT},   {7, ACT_MENU, ACT_MENU},
        {1, ACT_READ_MSGS, 1},     {8, ACT_DOOR, 8},          {6, ACT_MENU_PROMPT, 6},
        {0, ACT_WAITING, 1},       {108, ACT_READ_MSGS, 110}, {109, ACT_WAITING, ACT_WAITING},
        {3, ACT_LOGON, ACT_LOGON}, {9, ACT_MENU, ACT_MENU},
    };
    for (const ActivityCase& c : cases) {
        n.activity = c.current;
        set_activity(c.code);
        EXPECT_EQ(n.activity, c.expect) << c.current << " -> " << c.code;
        EXPECT_EQ(get_activity(), c.expect);
    }
    remove_fake_node();
}

TEST(SetActivity, PublishesOnlyInMultinodeAndCarriesTheDownState)
{
    FakeNode n;
    install_fake_node(&n);
    // Node 0 means no multinode run, so nothing is published.
    n.node = 0;
    set_activity(ACT_WAITING);
    EXPECT_TRUE(n.statuses.empty());
    n.node = 2;
    set_activity(ACT_EVENT);
    set_activity(ACT_GOING_DOWN, 2);
    n.activity = 5;
    set_activity(ACT_MENU);  // not recorded, so not published
    ASSERT_EQ(n.statuses.size(), 2u);
    EXPECT_EQ(n.statuses[0].first, ACT_EVENT);
    EXPECT_EQ(n.statuses[0].second, "<null>");
    EXPECT_EQ(n.statuses[1].first, ACT_GOING_DOWN);
    // The down state travels as one raw byte, not as the digit 2.
    EXPECT_EQ(n.statuses[1].second, std::string(1, '\x02'));
    remove_fake_node();
}

TEST(SetActivity, WithoutTheProgramsRecordsTheCodeIsKeptInThePlatformsOwn)
{
    unwire_file_layer();
    set_activity(ACT_WAITING);
    EXPECT_EQ(get_activity(), ACT_WAITING);
    EXPECT_EQ(run_options().activity, ACT_WAITING);
    set_activity(ACT_MENU);  // 1 -> 108 is not recorded
    EXPECT_EQ(get_activity(), ACT_WAITING);
}

// Each level keeps a 512-byte frame alive across the call below it.
__attribute__((noinline)) uint16_t deeper(int levels)
{
    volatile char pad[512];
    pad[0] = char(levels);
    uint16_t mark;
    if (levels > 0) {
        mark = deeper(levels - 1);
    } else {
        update_stack_mark();
        mark = get_stack_mark(1);
    }
    // Using the buffer after the call keeps the recursion from becoming a jump that reuses the
    // frame.
    pad[1] = pad[0];
    return mark;
}

TEST(StackMark, StartsUnsetAndFallsWithDepth)
{
    // Holds only if nothing in this process has updated the mark before.
    EXPECT_EQ(get_stack_mark(0), 0xFFFF);
    update_stack_mark();
    uint16_t shallow = get_stack_mark(1);
    EXPECT_LT(shallow, 0xFFFF);
    uint16_t deep = deeper(8);
    EXPECT_LT(deep, shallow);
    update_stack_mark();
    EXPECT_EQ(get_stack_mark(1), deep);  // the mark only ever goes down
    EXPECT_EQ(get_stack_mark(0), 0xFFFF);
}

}  // namespace
