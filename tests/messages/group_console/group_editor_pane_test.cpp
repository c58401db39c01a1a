// The sysop's group editors at the console of the real node program, keys
// from the waiting-for-call screen: a group named and given a SACS, and a
// missing group file made with its 256 empty groups.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "layouts/grouprec.h"
#include "tests/support/console_node.h"
#include "tests/support/real_wait.h"

namespace {

class GroupEditorPane : public ConsoleNodeTest {
protected:
    void TearDown() override
    {
        pid_t node = node_pid();
        if (node > 0) kill(node, SIGTERM);
        ConsoleNodeTest::TearDown();
    }

    GROUPREC group(const std::string& file, int g)
    {
        std::string bytes = read(sysfiles + "/" + file);
        GROUPREC rec{};
        if (bytes.size() >= (static_cast<size_t>(g) + 1) * sizeof rec)
            std::memcpy(&rec, bytes.data() + static_cast<size_t>(g) * sizeof rec, sizeof rec);
        return rec;
    }
};

TEST_F(GroupEditorPane, TheSysopNamesAGroupAndGivesItASacs)
{
    lay_tree();
    add_user("Sam Sysop", "secret1", 255);
    ASSERT_NE(start_console_node(), 0u) << read(err_path) << pane.text();
    pane.type("g");
    ASSERT_TRUE(pane.shows({" #  Name", "0   All Areas", "1   Networks", "\n2\n"})) << pane.text();
    pane.press("Down");
    pane.press("Down");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Name      :", "SACS      :"})) << pane.text();
    pane.type("Staff");
    pane.press("Enter");
    pane.press("Down");
    pane.type("s100");
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"Staff", "s100"})) << pane.text();
    pane.press("Escape");
    // Back in the list, the new name under the cursor.
    ASSERT_TRUE(pane.shows({" #  Name", "2   Staff"})) << pane.text();
    GROUPREC g = group("groups.msg", 2);
    EXPECT_STREQ(g.name, "Staff");
    // As typed: a SACS is not upper-cased by the editor.
    EXPECT_STREQ(g.sacs, "s100");
    EXPECT_STREQ(group("groups.msg", 1).name, "Networks");
    EXPECT_EQ(read(sysfiles + "/groups.msg").size(), GROUP_COUNT * sizeof(GROUPREC));
    pane.press("Escape");
    ASSERT_TRUE(pane.hides(" #  Name")) << pane.text();
}

TEST_F(GroupEditorPane, AMissingGroupFileIsMadeWithEveryGroupEmpty)
{
    lay_tree();
    add_user("Sam Sysop", "secret1", 255);
    ASSERT_EQ(unlink((sysfiles + "/groups.fil").c_str()), 0);
    ASSERT_NE(start_console_node(), 0u) << read(err_path) << pane.text();
    pane.type("o");
    ASSERT_TRUE(pane.shows({" #  Name", "\n0\n", "\n23\n"})) << pane.text();
    EXPECT_EQ(read(sysfiles + "/groups.fil"), std::string(GROUP_COUNT * sizeof(GROUPREC), '\0'));
    // End shows the last window with group 255; Home goes back to 0.
    pane.press("End");
    ASSERT_TRUE(pane.shows({"255"})) << pane.text();
    pane.press("Home");
    ASSERT_TRUE(pane.hides("255")) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.hides(" #  Name")) << pane.text();
}

}  // namespace
