// The waiting-for-call screen of the real node program at its console:
// the free memory it shows is the host's figure.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/console_node.h"
#include "tests/support/real_wait.h"

namespace {

using WaitingScreenPane = ConsoleNodeTest;

TEST_F(WaitingScreenPane, FreeMemoryIsTheHostsFigure)
{
    lay_tree();
    add_user("Carl Caller", "secret", 50);
    unsigned port = start_console_node();
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();
    long shown = -1;
    ASSERT_TRUE(poll_real_until([&] {
        std::smatch m;
        std::string text = pane.text();
        if (!std::regex_search(text, m, std::regex("Mem\\. Free:([0-9]+)K"))) return false;
        shown = std::stol(m[1]);
        return true;
    })) << pane.text();
    EXPECT_NE(shown, 640) << pane.text();
    EXPECT_GT(shown, 640) << pane.text();
}

}  // namespace
