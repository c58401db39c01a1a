// The sysop's orders to other nodes and a caller's text, as typed.
#include "session/nodes/node_commands.h"
#include "tests/session/nodes/node_queue_fixture.h"

namespace {

// Drives the sysop's node commands with typed answers on node 1 and checks what lands in the queue
// files of nodes 2 and 3, which child processes hold as running nodes. Each test queues its
// keystrokes before calling the command, because the command reads its prompts from them, and then
// reads the queues back with messages(). Node 3 stands at the waiting screen, so it is running
// without a caller.
class NodeCommands : public NodeQueue {
protected:
    HolderProcess two, three;

    void SetUp() override
    {
        NodeQueue::SetUp();
        set_text_field(state.session.user.alias, "Sam");
        create_node_queue();
        start_node(two, 2, "Alice", ACT_MENU);
        start_node(three, 3, "Bob", ACT_WAITING);
        sent();
    }
};

}  // namespace

TEST_F(NodeCommands, ALogonConditionForMinusOneGoesToEveryOtherNode)
{
    type_when_waiting("-1\rS20\r");
    send_logon_event_sacs();
    ASSERT_EQ(messages(2).size(), 1u);
    ASSERT_EQ(messages(3).size(), 1u);
    EXPECT_TRUE(messages(1).empty());
    EXPECT_EQ(messages(2)[0].type, NODEMSG_LOGON_EVENT);
    EXPECT_EQ(text_of(messages(3)[0]), "S20");
}

TEST_F(NodeCommands, AnEmptyHangUpLineSendsTheConfiguredMessage)
{
    set_text_field(state.config.hangup_message, "Bye from the sysop");
    // The second return is an empty answer to the text prompt.
    type_when_waiting("2\r\r");
    send_hangup_text();
    ASSERT_EQ(messages(2).size(), 1u);
    EXPECT_EQ(messages(2)[0].type, NODEMSG_HANGUP);
    EXPECT_EQ(text_of(messages(2)[0]), "Bye from the sysop");
}

TEST_F(NodeCommands, TakeDownAnsweredNoSendsN)
{
    type_when_waiting("3\rn");
    send_take_down();
    ASSERT_EQ(messages(3).size(), 1u);
    EXPECT_EQ(messages(3)[0].type, NODEMSG_TAKE_DOWN);
    // The length counts the letter and its closing NUL, and the typed lower-case n arrives as a
    // capital.
    EXPECT_EQ(messages(3)[0].length, 2);
    EXPECT_EQ(text_of(messages(3)[0]), "N");
}

TEST_F(NodeCommands, AnOrderToANodeWithoutAQueueEndsSilently)
{
    // No file node.7 exists.
    type_when_waiting("7\rY");
    send_take_down();
    EXPECT_TRUE(messages(2).empty());
    EXPECT_TRUE(messages(3).empty());
    EXPECT_EQ(error_log(), "");
}

TEST_F(NodeCommands, ATextGoesOnlyToANodeWithACallerOnAndNotFromAGuest)
{
    // Only the node number is typed, since the command must end before it asks for a text.
    type_when_waiting("3\r");
    send_node_text();
    EXPECT_TRUE(messages(3).empty()) << "nobody is on at node 3";
    type_when_waiting("2\rhello Alice\r");
    send_node_text();
    ASSERT_EQ(messages(2).size(), 1u);
    EXPECT_EQ(messages(2)[0].type, NODEMSG_TEXT);
    EXPECT_EQ(text_of(messages(2)[0]), "hello Alice");
    state.session.user.flags |= USERF_GUEST;
    type_when_waiting("2\rhello again\r");
    send_node_text();
    // Still the one text from before.
    EXPECT_EQ(messages(2).size(), 1u);
}
