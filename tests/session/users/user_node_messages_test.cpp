// What the other nodes are told when this node writes the user file.
#include <string>
#include <vector>

#include "session/providers/node_queues.h"
#include "tests/session/users/users_fixture.h"

namespace {

struct NODEMESSAGE {
    int node;
    int type;
    std::string data;
    bool operator==(const NODEMESSAGE&) const = default;
};

std::vector<NODEMESSAGE>& messages()
{
    static std::vector<NODEMESSAGE> m;
    return m;
}

// The node queues of the wiring, with what is sent recorded.
void record_node_messages()
{
    messages().clear();
    NODEQUEUES q = node_queues();
    q.send_message = [](int node, int type, const void* data, int length) {
        messages().push_back({node, type, std::string(static_cast<const char*>(data), data ? size_t(length) : 0)});
        return 0;
    };
    install_node_queues(q);
}

// The user "Caller" is logged on at the node, and what is sent from here
// on is recorded.
void log_on_caller(RUNSTATE& state, int16_t node)
{
    record_node_messages();
    USERREC u;
    state.session.record_index = static_cast<uint16_t>(find_user_by_name("caller", &u, USERKEY_ALIAS));
    state.session.user = u;
    state.node_number = node;
}

}  // namespace

TEST_F(UserBase, SavesAndPacksOnANumberedNodeAreToldToTheOthers)
{
    ASSERT_EQ(add("Gone", "G", USERF_DELETED), 0);
    ASSERT_EQ(add("Caller", "C Aller"), 1);
    log_on_caller(state, 3);
    save_user(1);
    const uint16_t one = 1;
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0],
              (NODEMESSAGE{NODE_ALL_OTHERS, NODEMSG_USER_SAVED, std::string(reinterpret_cast<const char*>(&one), 2)}));
    pack_users();
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1], (NODEMESSAGE{NODE_ALL_OTHERS, NODEMSG_USERS_MOVED, ""}));
    EXPECT_EQ(state.session.record_index, 0);
}

TEST_F(UserBase, ASingleNodeTellsNoOne)
{
    ASSERT_EQ(add("Caller", "C Aller"), 0);
    log_on_caller(state, 0);
    save_user(1);
    pack_users();
    EXPECT_TRUE(messages().empty());
}
