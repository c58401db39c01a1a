// Room files: who sees a room in the list, who may join, and the clean-up
// of a room its last member left while not in the room loop.
#include "session/nodes/rooms.h"
#include "tests/session/nodes/node_queue_fixture.h"

namespace {

class Rooms : public NodeQueue {
protected:
    void SetUp() override
    {
        NodeQueue::SetUp();
        set_text_field(state.session.user.alias, "Carol");
        create_node_queue();
        sent();
    }

    void put_room(unsigned number, const char* name, const char* owner, bool is_private,
                  const std::vector<CHATMEMBER>& members) const
    {
        CHATROOM h{};
        set_text_field(h.name, name);
        set_text_field(h.owner, owner);
        h.is_private = is_private ? 1 : 0;
        std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
        for (const CHATMEMBER& m : members) bytes += std::string(reinterpret_cast<const char*>(&m), sizeof m);
        put("NODES/" + std::to_string(number) + ".cht", bytes);
    }
    static CHATMEMBER member(const char* name, uint16_t member_state, uint16_t node)
    {
        CHATMEMBER m{};
        set_text_field(m.name, name);
        m.state = member_state;
        m.node = node;
        return m;
    }
};

}  // namespace

TEST_F(Rooms, APrivateRoomIsListedOnlyToThoseInvitedAndNotYetIn)
{
    put_room(0, "Open", "Dave", false, {member("Dave", MEMBER_IN_INVITED, 2)});
    put_room(1, "Closed", "Dave", true, {member("Dave", MEMBER_IN_INVITED, 2), member("carol", MEMBER_INVITED, 0)});
    put_room(2, "Secret", "Carol", true, {member("Carol", MEMBER_IN_INVITED, 1)});
    list_rooms();
    std::string seen = text_sent();
    EXPECT_NE(seen.find("0. Open"), std::string::npos) << seen;
    EXPECT_NE(seen.find("1. Closed"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Secret"), std::string::npos) << "its creator is in it, not invited";
}

TEST_F(Rooms, NoRoomsSaysSo)
{
    list_rooms();
    EXPECT_NE(text_sent().find("No chat groups exist!"), std::string::npos);
}

TEST_F(Rooms, APrivateRoomWithoutAnInvitationIsRefused)
{
    put_room(4, "Closed", "Dave", true, {member("Dave", MEMBER_IN_INVITED, 2)});
    type_when_waiting("4\r");
    join_room();
    EXPECT_NE(text_sent().find("Sorry, you are not permitted to join this group"), std::string::npos);
}

TEST_F(Rooms, AGuestMayNotJoin)
{
    load_numbered_prompts();
    state.session.user.flags |= USERF_GUEST;
    join_room();
    EXPECT_EQ(shown_prompts(), std::vector<int>{PROMPT_BAD_GUEST_FUNCTION});
}

TEST_F(Rooms, ANoticeThatTheLastOtherMemberLeftDeletesARoomWhoseLastRecordIsThisNodes)
{
    put_room(3, "Lounge", "Dave", false, {member("Dave", MEMBER_GONE, 2), member("Carol", MEMBER_JOINED, 1)});
    ROOMNOTICE n{};
    set_text_field(n.alias, "Dave");
    n.room = 3;
    reap_room(&n);
    EXPECT_FALSE(exists("NODES/3.cht"));
    put_room(5, "Busy", "Dave", false, {member("Dave", MEMBER_JOINED, 2), member("Carol", MEMBER_JOINED, 1)});
    n.room = 5;
    reap_room(&n);
    EXPECT_TRUE(exists("NODES/5.cht")) << "Dave is still in it";
}

TEST_F(Rooms, RewritingTheMembersDropsThoseGoneAndCutsTheFile)
{
    put_room(6, "Lounge", "Dave", false,
             {member("Dave", MEMBER_JOINED, 2), member("Eve", MEMBER_INVITED, 3), member("Carol", MEMBER_JOINED, 1)});
    ROOMMEMBERS list;
    ASSERT_EQ(load_room_members(6, &list), 0);
    ASSERT_EQ(list.size(), 3u);
    list[2].state = MEMBER_GONE;
    EXPECT_EQ(write_room(6, list, nullptr), long(CHATROOM_SIZE + CHATMEMBER_SIZE));
    EXPECT_EQ(file("NODES/6.cht").size(), CHATROOM_SIZE + 2 * CHATMEMBER_SIZE);
    list[0].state = MEMBER_GONE;
    EXPECT_EQ(write_room(6, list, nullptr), 0) << "an invited member is not in the room";
}
