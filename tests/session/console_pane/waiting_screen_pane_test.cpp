// The waiting-for-call screen of the real node program at its console:
// the free memory it shows is the host's figure.
#include <gtest/gtest.h>

#include <cctype>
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
        std::string text = pane.text();
        size_t at = text.find("Mem. Free:");
        if (at == std::string::npos) return false;
        at += 10;
        size_t digits = at;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
        if (digits == at || digits >= text.size() || text[digits] != 'K') return false;
        shown = std::stol(text.substr(at, digits - at));
        return true;
    })) << pane.text();
    EXPECT_NE(shown, 640) << pane.text();
    EXPECT_GT(shown, 640) << pane.text();
}

}  // namespace
