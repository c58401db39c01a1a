// The event editor of the real node program at its console: the list and
// the form each say on their bottom line which keys they take.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/console_node.h"

namespace {

using EventEditorPane = ConsoleNodeTest;

TEST_F(EventEditorPane, TheListAndTheFormShowTheirKeys)
{
    lay_tree();
    add_user("Carl Caller", "secret", 50);
    unsigned port = start_console_node();
    ASSERT_NE(port, 0u) << read(err_path) << pane.text();
    pane.type("E");
    ASSERT_TRUE(pane.shows({"ESC,Up/Down,Enter edit,C create,D duplicate,Del delete"})) << pane.text();
    pane.press("Enter");
    ASSERT_TRUE(pane.shows({"When    :", "ESC,Up/Down,Enter"})) << pane.text();
    ASSERT_TRUE(pane.hides("C create")) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.shows({"Save?"})) << pane.text();
    pane.type("n");
    ASSERT_TRUE(pane.shows({"C create"})) << pane.text();
    pane.press("Escape");
    ASSERT_TRUE(pane.hides("C create")) << pane.text();
}

}  // namespace
