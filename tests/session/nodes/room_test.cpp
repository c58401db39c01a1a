// Room files: who sees a room in the list, who may join, the clean-up of a
// room its last member left while not in the room loop or whose members'
// nodes died, the owner's commands and the rewrite through a new file.
#include "session/nodes/rooms.h"

#include <signal.h>

#include <thread>

#include "tests/session/nodes/node_queue_fixture.h"

namespace {

// The test process acts as node 1 with Carol logged on, and a helper process holds node 2 as Dave.
// A test lays room files byte by byte with put_room, queues Carol's keys with type_when_waiting,
// runs a room function in this process, then reads back the room file, the queues of the other
// nodes and the text Carol was sent. Members on dead nodes get dropped, so a member meant to stay
// in a room must sit on node 1, node 2 or a node the test starts itself.
class Rooms : public NodeQueue {
protected:
    HolderProcess two;

    void SetUp() override
    {
        NodeQueue::SetUp();
        set_text_field(state.session.user.alias, "Carol");
        create_node_queue();
        start_node(two, 2, "Dave", ACT_CHAT_ROOM);
        sent();
    }

    // A node that runs until it is killed with SIGKILL, as a crash would
    // end it: its liveness lock dies with it, its queue file stays.
    void kill_node(int node)
    {
        // The pipe is a handshake: the child writes its byte only after it has tried to create its
        // queue, so the parent cannot kill it before the file and the lock are there.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The fork gave the child its own copy of the run state, so taking another node number
            // here leaves the parent as node 1.
            run_state().node_number = int16_t(node);
            char c = create_own_queue(node) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            // The child must not return into the test framework, or it would run the remaining
            // tests a second time; it sleeps here until SIGKILL.
            for (;;) pause();
        }
        char c = 0;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        // Seen alive before the kill, so that a test which later finds the node dead knows that
        // the kill did it.
        EXPECT_EQ(seen_alive_elsewhere(node), 1);
        kill(pid, SIGKILL);
        // Once waitpid returns, the kernel has closed the child's descriptors and dropped its
        // locks, so the caller can count on the node being dead.
        waitpid(pid, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
        ASSERT_TRUE(exists("NODES/node." + std::to_string(node)));
    }
    std::vector<CHATMEMBER> room_members(unsigned number) const
    {
        return records_of<CHATMEMBER>(file("NODES/" + std::to_string(number) + ".cht"), CHATROOM_SIZE);
    }
    // A missing or short file gives an all-zero header, which also reads as a public room; a check
    // for is_private 0 therefore needs a second one that the room is there.
    CHATROOM room_header(unsigned number) const
    {
        CHATROOM h{};
        std::string bytes = file("NODES/" + std::to_string(number) + ".cht");
        if (bytes.size() >= sizeof h) std::memcpy(&h, bytes.data(), sizeof h);
        return h;
    }
    std::vector<NODEMSG> messages_of_type(int node, int type) const
    {
        std::vector<NODEMSG> out;
        for (const NODEMSG& m : messages(node))
            if (m.type == type) out.push_back(m);
        return out;
    }
    // Writing into a file keeps its inode, while a rename over it brings in another; comparing the
    // two tells which way a room was rewritten. A missing file gives 0.
    ino_t inode_of(const std::string& name) const
    {
        struct stat st {};
        stat((root + "/" + name).c_str(), &st);
        return st.st_ino;
    }

    // A room file is one CHATROOM header followed by the member records without gaps. The order of
    // the members given here is the order on disk, which tests rely on when they index a loaded
    // list.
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
    // Carol's record is written in lower case and with node 0: the invitation has to be found by
    // name, whatever its case, and not by node.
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
    // No keys are queued, so the refusal has to come before the question for a room number.
    join_room();
    EXPECT_EQ(shown_prompts(), std::vector<int>{PROMPT_BAD_GUEST_FUNCTION});
}

TEST_F(Rooms, ANoticeThatTheLastOtherMemberLeftDeletesARoomWhoseLastRecordIsThisNodes)
{
    // Dave's record is marked gone but still lies in the file, and Carol's own still says joined.
    // With nobody else in the room, her record must not keep it alive.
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
    // The result counts the header and the members who are in the room, not the file's length.
    // Dave is in and Eve only invited, so it is the header plus one record, while the file keeps
    // the header plus two.
    EXPECT_EQ(write_room(6, list, nullptr), long(CHATROOM_SIZE + CHATMEMBER_SIZE));
    EXPECT_EQ(file("NODES/6.cht").size(), CHATROOM_SIZE + 2 * CHATMEMBER_SIZE);
    list[0].state = MEMBER_GONE;
    EXPECT_EQ(write_room(6, list, nullptr), 0) << "an invited member is not in the room";
}

TEST_F(Rooms, TheOwnerPutsAMemberOutAndTheRoomIsToldOfIt)
{
    put_room(8, "Lounge", "Carol", false, {member("Carol", MEMBER_IN_INVITED, 1), member("Dave", MEMBER_JOINED, 2)});
    type_when_waiting("/KICK:dave\r/WHO\r/LEAVE\r");
    room_session(8);
    std::vector<NODEMSG> kicks = messages_of_type(2, NODEMSG_ROOM_KICK);
    ASSERT_EQ(kicks.size(), 1u);
    ROOMNOTICE n;
    std::memcpy(&n, kicks[0].data, sizeof n);
    // The command was typed as dave, but the notice carries the name as the member record spells
    // it.
    EXPECT_STREQ(n.alias, "Dave");
    EXPECT_EQ(n.room, 8);
    std::string seen = text_sent();
    EXPECT_NE(seen.find("/KICK:name - Kick user out"), std::string::npos) << seen;
    // Searching from the end finds the list that /WHO printed after the kick; a list shown earlier
    // may still name Dave.
    size_t who = seen.rfind("People here:");
    ASSERT_NE(who, std::string::npos);
    EXPECT_EQ(seen.find("Dave(2)", who), std::string::npos) << "put out: " << seen.substr(who);
    EXPECT_FALSE(exists("NODES/8.cht")) << "nobody is left in it";
}

TEST_F(Rooms, OnlyTheOwnerMayPutAMemberOut)
{
    // Dave is the owner in the header and Carol, who types the commands, is a plain member. Dave
    // stays after she leaves, so the file survives and can be checked.
    put_room(8, "Lounge", "Dave", false, {member("Dave", MEMBER_IN_INVITED, 2), member("Carol", MEMBER_JOINED, 1)});
    type_when_waiting("/KICK:Dave\r/PUBPV\r/INV:3\r/LEAVE\r");
    room_session(8);
    EXPECT_TRUE(messages_of_type(2, NODEMSG_ROOM_KICK).empty());
    EXPECT_EQ(text_sent().find("Kick user out"), std::string::npos);
    EXPECT_EQ(room_header(8).is_private, 0);
    ASSERT_EQ(room_members(8).size(), 1u) << "Carol left, Dave stays, nobody invited";
    EXPECT_STREQ(room_members(8)[0].name, "Dave");
}

TEST_F(Rooms, TheOwnerInvitesTheCallerOfAnotherNode)
{
    HolderProcess three;
    start_node(three, 3, "Eve", ACT_MENU);
    put_room(8, "Lounge", "Carol", true, {member("Carol", MEMBER_IN_INVITED, 1), member("Dave", MEMBER_JOINED, 2)});
    type_when_waiting("/INV:3\r/INV:3\r/LEAVE\r");
    room_session(8);
    std::vector<NODEMSG> invitations = messages_of_type(3, NODEMSG_TEXT);
    ASSERT_EQ(invitations.size(), 1u) << "a node already invited is not asked again";
    EXPECT_EQ(text_of(invitations[0]), "Carol invites you to chat in Lounge");
    // Carol's record went with /LEAVE, so Dave moved up to index 0 and Eve's, added behind him, is
    // at index 1.
    std::vector<CHATMEMBER> members = room_members(8);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_STREQ(members[1].name, "Eve");
    EXPECT_EQ(members[1].state, MEMBER_INVITED);
    EXPECT_EQ(members[1].node, 3);
}

TEST_F(Rooms, TheOwnerMakesTheRoomPrivateAndPublicAgain)
{
    // Dave remains in the room after Carol's /LEAVE; without him the file would be deleted and
    // there would be no header to read. The same holds for room 9 below.
    put_room(8, "Lounge", "Carol", false, {member("Carol", MEMBER_IN_INVITED, 1), member("Dave", MEMBER_JOINED, 2)});
    type_when_waiting("/PUBPV\r/LEAVE\r");
    room_session(8);
    EXPECT_NE(text_sent().find("Room now private"), std::string::npos);
    EXPECT_EQ(room_header(8).is_private, 1);
    EXPECT_STREQ(room_header(8).name, "Lounge");
    put_room(9, "Den", "Carol", true, {member("Carol", MEMBER_IN_INVITED, 1), member("Dave", MEMBER_JOINED, 2)});
    type_when_waiting("/pubpv\r/LEAVE\r");
    room_session(9);
    EXPECT_NE(text_sent().find("Room now public"), std::string::npos);
    EXPECT_EQ(room_header(9).is_private, 0);
}

TEST_F(Rooms, EscapeThrowsAwayTheLineBeingTyped)
{
    put_room(8, "Lounge", "Dave", false, {member("Dave", MEMBER_IN_INVITED, 2), member("Carol", MEMBER_JOINED, 1)});
    // Escape empties the line, so the first return ends an empty one that sends nothing. Only hi,
    // typed afterwards, reaches Dave's node as a room line.
    type_when_waiting("not this\x1b\rhi\r/LEAVE\r");
    room_session(8);
    std::vector<NODEMSG> lines = messages_of_type(2, NODEMSG_ROOM_LINE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(text_of(lines[0]), "hi");
}

TEST_F(Rooms, AMemberWhoseNodeWasKilledIsDroppedWhenTheRoomsAreListed)
{
    kill_node(4);
    put_room(0, "Lounge", "Frank", false, {member("Frank", MEMBER_IN_INVITED, 4), member("Dave", MEMBER_JOINED, 2)});
    // Node 4 was killed and node 7 was never started, so neither member counts as running and the
    // whole room goes.
    put_room(1, "Den", "Frank", false, {member("Frank", MEMBER_IN_INVITED, 4), member("Gil", MEMBER_JOINED, 7)});
    list_rooms();
    std::string seen = text_sent();
    EXPECT_NE(seen.find("0. Lounge"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Den"), std::string::npos) << seen;
    EXPECT_FALSE(exists("NODES/1.cht")) << "nobody of it runs";
    std::vector<CHATMEMBER> members = room_members(0);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_STREQ(members[0].name, "Dave");
    std::vector<NODEMSG> left = messages_of_type(2, NODEMSG_ROOM_LEAVE);
    // One message in all: Dave is told of Frank leaving Lounge, and Den had no living member to
    // tell.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(left[0].data), "Frank");
}

TEST_F(Rooms, AMemberWhoseNodeWasKilledIsDroppedWhenARoomIsJoined)
{
    kill_node(4);
    // Eve is only invited, and an invitation does not keep a room: once Frank is dropped nobody is
    // in it, and the join finds no room to read.
    put_room(3, "Lounge", "Frank", false, {member("Frank", MEMBER_IN_INVITED, 4), member("Eve", MEMBER_INVITED, 4)});
    load_numbered_prompts();
    type_when_waiting("3\r");
    join_room();
    EXPECT_EQ(shown_prompts(), std::vector<int>{PROMPT_READ_ERROR});
    EXPECT_FALSE(exists("NODES/3.cht")) << "its one member in it is gone";
    put_room(5, "Den", "Frank", false, {member("Frank", MEMBER_IN_INVITED, 4), member("Dave", MEMBER_JOINED, 2)});
    type_when_waiting("5\r/LEAVE\r");
    join_room();
    std::vector<CHATMEMBER> members = room_members(5);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_STREQ(members[0].name, "Dave");
}

TEST_F(Rooms, MembersAreRewrittenThroughANewFileThatAWaitingWriterFinds)
{
    put_room(6, "Lounge", "Dave", false, {member("Dave", MEMBER_JOINED, 2), member("Carol", MEMBER_JOINED, 1)});
    std::string before = file("NODES/6.cht");
    // This descriptor stands for a node that opened the room before the rewrite. It also keeps the
    // old inode in use, so its number cannot be given to a new file and the inode comparison below
    // holds.
    int reader = open((root + "/NODES/6.cht").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ino_t old_inode = inode_of("NODES/6.cht");
    QUEUEFILE held;
    ASSERT_EQ(open_node_file("6.cht", 1, &held), QUEUE_OPENED);
    ROOMMEMBERS list{member("Dave", MEMBER_JOINED, 2)};
    long result = -2;
    // The main thread holds the room open through held, so write_room has to wait. Whether the
    // thread gets there before or after the rename, it must end up with the file that bears the
    // name at that time.
    std::thread waiting([&] { result = write_room(6, list, nullptr); });
    // Another writer replaces the room while the first one waits for it.
    put_room(7, "Renamed", "Dave", false, {});
    ASSERT_EQ(rename((root + "/NODES/7.cht").c_str(), (root + "/NODES/6.cht").c_str()), 0);
    close_queue(&held);
    // The thread writes result without a lock, so it may be read only after the join.
    waiting.join();
    EXPECT_EQ(result, long(CHATROOM_SIZE + CHATMEMBER_SIZE));
    EXPECT_STREQ(room_header(6).name, "Renamed") << "the waiting writer wrote into the new file";
    ASSERT_EQ(room_members(6).size(), 1u);
    EXPECT_NE(inode_of("NODES/6.cht"), old_inode);
    std::string still(before.size(), '\0');
    EXPECT_EQ(pread(reader, still.data(), still.size(), 0), ssize_t(still.size()));
    EXPECT_EQ(still, before) << "a node that holds the old file reads it whole";
    close(reader);
    EXPECT_FALSE(exists("NODES/6.cht.new"));
}

TEST_F(Rooms, AJoinWhoseRoomCannotBeRewrittenSaysSoAndLeavesTheRoomWhole)
{
    put_room(3, "Lounge", "Dave", false, {member("Dave", MEMBER_IN_INVITED, 2)});
    std::string before = file("NODES/3.cht");
    // What stands where the new file would go cannot be replaced.
    ASSERT_EQ(mkdir((root + "/NODES/3.cht.new").c_str(), 0755), 0);
    load_numbered_prompts();
    type_when_waiting("3\r");
    join_room();
    // No /LEAVE is queued: after the failed write join_room has to return without entering the
    // room loop. The write error is the one prompt shown.
    EXPECT_EQ(shown_prompts(), std::vector<int>{PROMPT_WRITE_ERROR});
    EXPECT_EQ(file("NODES/3.cht"), before);
    EXPECT_NE(error_log().find("Unable to write room file 3"), std::string::npos) << error_log();
}
