// The queue files: liveness, sending and taking messages, compaction, the
// scans, and bad queue files from outside.
#include <sys/stat.h>

#include <set>

#include "tests/session/nodes/node_queue_fixture.h"
#include "tests/support/real_wait.h"

namespace {

// Plays both ends of the node queues: node 1 runs in this process, while other nodes are child
// processes holding their queue files, or just bytes written into the files. A node counts as
// running while its queue file is locked. Messages are 88-byte records behind a 104-byte header,
// whose read_offset tells how far the owner has read. The queue tests call create_node_queue()
// before they send or poll, then compare file bytes, session flags and the error log. The inode
// number returned here tells a file put in place of another from the same file changed where it
// is.
ino_t inode_of(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

}  // namespace

TEST(QueueNames, OnlyNodeAndANumberFrom1To255Count)
{
    EXPECT_EQ(queue_number_of("node.1"), 1);
    EXPECT_EQ(queue_number_of("NODE.17"), 17);
    EXPECT_EQ(queue_number_of("node.255"), 255);
    // 0 and 256 lie just outside the range. A leading zero is refused too, so node.01 can't stand
    // for the same node as node.1, and node.1.new must not pass for a queue.
    for (const char* bad : {"node.0", "node.256", "node.bak", "node.", "node.01", "node.1a", "node.-1", "node. 1",
                            "node.1.new", "node.1000", "nodes.1", "xnode.1"})
        EXPECT_EQ(queue_number_of(bad), 0) << bad;
}

TEST_F(NodeQueue, AStartedNodeHasAnEmptyHeaderAndIsSeenRunning)
{
    create_node_queue();
    // The new header is all zeros: creating the queue does not yet publish an activity or a
    // caller.
    EXPECT_EQ(queue(1), std::string(104, '\0'));
    EXPECT_EQ(seen_alive_elsewhere(1), 1);
    remove_node_queue();
    EXPECT_FALSE(exists("NODES/node.1"));
}

TEST_F(NodeQueue, AMessageToItselfIsTakenOnceAndTheFileIsRewrittenToItsHeader)
{
    create_node_queue();
    ino_t before = inode_of(queue_path(1));
    // NODES_ALL includes the sender, which is how node 1 gets its own message here. The length 2
    // counts the Y and its NUL.
    ASSERT_EQ(send_node_msg(NODES_ALL, NODEMSG_TAKE_DOWN, "Y", 2), 0);
    EXPECT_EQ(queue(1).size(), 104u + 88u);
    NODEMSG m;
    ASSERT_EQ(read_node_msg(&m, 1), 0);
    EXPECT_EQ(m.type, NODEMSG_TAKE_DOWN);
    EXPECT_EQ(m.from_node, 1);
    EXPECT_EQ(queue(1), std::string(104, '\0')) << "the last message read empties it";
    EXPECT_EQ(read_node_msg(&m, 1), -1);
    // Emptying puts a new file in place of the old one. A lock belongs to the open file and not to
    // its name, so the owner has to hold one on the new file or other nodes would take it for
    // stopped.
    EXPECT_NE(inode_of(queue_path(1)), before);
    EXPECT_EQ(seen_alive_elsewhere(1), 1) << "the lock moves to the new file";
    EXPECT_FALSE(exists("NODES/node.1.new"));
}

TEST_F(NodeQueue, AQueueOfJustItsHeaderIsNotOpenedByThePoll)
{
    create_node_queue();
    // With no permissions an ordinary user's open fails, so a poll that opened the file would run
    // into an error. The poll returns 1 when it took nothing and 0 when it took something.
    ASSERT_EQ(chmod(queue_path(1).c_str(), 0), 0);
    EXPECT_EQ(poll_node_queue(), 1);
    ASSERT_EQ(chmod(queue_path(1).c_str(), 0644), 0);
}

TEST_F(NodeQueue, ANodeThatIsNotRunningTakesNothingAndItsStaleHeaderIsCleared)
{
    NODEHDR h{};
    set_text_field(h.user_name, "Ghost");
    h.activity = ACT_MENU;
    // The header names a caller, but no process holds a lock on this file, as after a node that
    // died in a call.
    put_header(2, h);
    create_node_queue();
    EXPECT_EQ(send_node_msg(2, NODEMSG_TEXT, "hi", 3), -1);
    EXPECT_NE(error_log().find("Node 2 is not running"), std::string::npos);
    // A broadcast returns 0 even when it finds no other running node; the size check below shows
    // that nothing was written to node 2.
    EXPECT_EQ(send_node_msg(NODES_OTHERS, NODEMSG_TEXT, "hi", 3), 0);
    EXPECT_EQ(queue(2).size(), 104u);
    // Names match without regard to case, as the next test shows, so the 0 comes from the missing
    // lock and not from the spelling. By the end of this lookup the stale header has been cleared.
    EXPECT_EQ(is_user_online("ghost"), 0);
    EXPECT_EQ(header(2).activity, 0);
    EXPECT_NE(error_log().find("Node 2 had stopped without its end"), std::string::npos);
}

TEST_F(NodeQueue, ACallerOnAnotherRunningNodeIsOnLineUntilThatNodeEnds)
{
    create_node_queue();
    HolderProcess other;
    start_node(other, 2, "Alice", ACT_MENU);
    EXPECT_EQ(is_user_online("ALICE"), 1);
    EXPECT_EQ(is_user_online("Bob"), 0);
    char alias[37];
    ASSERT_EQ(get_node_user(alias, 2), 0);
    EXPECT_STREQ(alias, "Alice");
    ASSERT_EQ(send_node_msg(2, NODEMSG_TEXT, "hello", 6), 0);
    EXPECT_EQ(queue(2).size(), 104u + 88u);
    // Once the child lets go, its header alone no longer makes Alice count as on line.
    other.release();
    EXPECT_EQ(is_user_online("Alice"), 0);
    EXPECT_EQ(get_node_user(alias, 2), -1);
}

TEST_F(NodeQueue, BroadcastsReachEveryOtherRunningNodeOrAllOfThem)
{
    create_node_queue();
    HolderProcess two, three;
    start_node(two, 2, "Alice", ACT_MENU);
    start_node(three, 3, "Bob", ACT_WAITING);
    // This file has the size of a valid empty queue, so only its name keeps broadcasts out of it.
    put("NODES/node.bak", std::string(104, '\0'));
    ASSERT_EQ(send_node_msg(NODES_OTHERS, NODEMSG_LOGON_EVENT, "S10", 4), 0);
    EXPECT_EQ(queue(1).size(), 104u);
    EXPECT_EQ(queue(2).size(), 192u);
    EXPECT_EQ(queue(3).size(), 192u);
    ASSERT_EQ(send_node_msg(NODES_ALL, NODEMSG_LOGON_EVENT, "S10", 4), 0);
    EXPECT_EQ(queue(1).size(), 192u);
    // Both broadcasts reached node 2: 104 + 2 * 88 = 280. Node 1 got just the second, 104 + 88 =
    // 192.
    EXPECT_EQ(queue(2).size(), 280u);
    EXPECT_EQ(file("NODES/node.bak").size(), 104u);
}

TEST_F(NodeQueue, ControlMessagesPassATextHeldWhileTheCallerIsBusy)
{
    create_node_queue();
    // The text is first in the file, so the two control messages behind it have to be taken out of
    // order.
    append(1, 2, NODEMSG_TEXT, std::string("later\0", 6));
    append(1, 2, NODEMSG_TAKE_DOWN, std::string("Y\0", 2));
    append(1, 2, NODEMSG_LOGON_EVENT, std::string("S50\0", 4));
    // At this activity texts are held back, while control messages are still delivered.
    run_options().activity = ACT_READ_MSGS;
    NODEMSG m;
    ASSERT_EQ(read_node_msg(&m, 1), 0);
    EXPECT_EQ(m.type, NODEMSG_TAKE_DOWN);
    handle_node_msg(&m);
    ASSERT_EQ(read_node_msg(&m, 1), 0);
    EXPECT_EQ(m.type, NODEMSG_LOGON_EVENT);
    handle_node_msg(&m);
    EXPECT_EQ(read_node_msg(&m, 1), -1);
    EXPECT_TRUE(state.session.mode & MODE_QUIT_AFTER_CALL);
    EXPECT_STREQ(state.session.logon_sacs, "S50");
    // Offsets 0 and 104 both mean that no record is passed. The offset can't move beyond the held
    // text, so the messages taken from behind it must be remembered in some other way.
    EXPECT_TRUE(header(1).read_offset == 0 || header(1).read_offset == 104) << "the text is still first";
    run_options().activity = ACT_MENU_PROMPT;
    ASSERT_EQ(read_node_msg(&m, 1), 0);
    EXPECT_EQ(m.type, NODEMSG_TEXT);
    EXPECT_EQ(read_node_msg(&m, 1), -1) << "the two taken before are not taken again";
    EXPECT_EQ(queue(1).size(), 104u);
}

TEST_F(NodeQueue, TakeDownAndEventStatesSetAndClearTheirBits)
{
    create_node_queue();
    // Hands a message straight to the handler, without going through a queue file.
    auto handle = [&](uint16_t type, const std::string& data) {
        NODEMSG m{};
        m.from_node = 2;
        m.type = type;
        m.length = uint16_t(data.size());
        std::memcpy(m.data, data.data(), data.size());
        handle_node_msg(&m);
    };
    handle(NODEMSG_TAKE_DOWN, std::string("Y\0", 2));
    EXPECT_TRUE(state.session.mode & MODE_QUIT_AFTER_CALL);
    handle(NODEMSG_TAKE_DOWN, std::string("N\0", 2));
    EXPECT_FALSE(state.session.mode & MODE_QUIT_AFTER_CALL);
    // State 1 sets the off-hook bit, 0 swaps it for the plain down bit and 2 clears both. The
    // unknown 7 changes nothing, so the bits from the state before it must still stand.
    handle(NODEMSG_EVENT_STATE, std::string("1\0", 2));
    EXPECT_EQ(state.session.mode & (MODE_EVENT_DOWN | MODE_EVENT_DOWN_OFFHOOK), MODE_EVENT_DOWN_OFFHOOK);
    handle(NODEMSG_EVENT_STATE, std::string("7\0", 2));
    EXPECT_EQ(state.session.mode & (MODE_EVENT_DOWN | MODE_EVENT_DOWN_OFFHOOK), MODE_EVENT_DOWN_OFFHOOK);
    handle(NODEMSG_EVENT_STATE, std::string("0\0", 2));
    EXPECT_EQ(state.session.mode & (MODE_EVENT_DOWN | MODE_EVENT_DOWN_OFFHOOK), MODE_EVENT_DOWN);
    handle(NODEMSG_EVENT_STATE, std::string("2\0", 2));
    EXPECT_EQ(state.session.mode & (MODE_EVENT_DOWN | MODE_EVENT_DOWN_OFFHOOK), 0);
}

TEST_F(NodeQueue, AShortHeaderIsLoggedAndTheQueueMadeAnew)
{
    create_node_queue();
    // 50 bytes can't hold the 104-byte header, so there is no read offset to go by. The queue
    // starts again with a zero header and has to be locked and usable afterwards.
    put("NODES/node.1", std::string(50, 'x'));
    EXPECT_EQ(poll_node_queue(), 1);
    EXPECT_NE(error_log().find("shorter than its header"), std::string::npos);
    EXPECT_EQ(queue(1), std::string(104, '\0'));
    EXPECT_EQ(seen_alive_elsewhere(1), 1);
    ASSERT_EQ(send_node_msg(1, NODEMSG_TAKE_DOWN, "Y", 2), 0);
    NODEMSG m;
    EXPECT_EQ(read_node_msg(&m, 1), 0);
}

TEST_F(NodeQueue, AReadOffsetPastTheEndIsLoggedAndTheQueueGoesOn)
{
    create_node_queue();
    NODEHDR h{};
    // The file ends at 104 + 88 = 192, far short of this offset. The record in it is given up: the
    // read returns -1, the queue shrinks to its header and the offset goes back to 0, so the next
    // message sent is found.
    h.read_offset = 9999;
    put_header(1, h, record(2, NODEMSG_TAKE_DOWN, std::string("Y\0", 2)));
    NODEMSG m;
    EXPECT_EQ(read_node_msg(&m, 1), -1);
    EXPECT_NE(error_log().find("past its end"), std::string::npos);
    EXPECT_EQ(queue(1).size(), 104u);
    EXPECT_EQ(header(1).read_offset, 0u);
    ASSERT_EQ(send_node_msg(1, NODEMSG_TAKE_DOWN, "N", 2), 0);
    ASSERT_EQ(read_node_msg(&m, 1), 0);
    EXPECT_EQ(m.data[0], 'N');
}

TEST_F(NodeQueue, AMessageOfAnUnknownTypeIsLoggedAndPassedOver)
{
    create_node_queue();
    // The unknown record must be passed over and not block the queue, or the take-down behind it
    // would never be reached.
    append(1, 2, 77, "??");
    append(1, 2, NODEMSG_TAKE_DOWN, std::string("Y\0", 2));
    EXPECT_EQ(poll_node_queue(), 0) << "one poll takes both";
    EXPECT_NE(error_log().find("unknown type 77 from node 2"), std::string::npos);
    EXPECT_TRUE(state.session.mode & MODE_QUIT_AFTER_CALL);
    EXPECT_EQ(poll_node_queue(), 1);
}

TEST_F(NodeQueue, ATextIsShownAsTextWithTheSendersNode)
{
    std::string prompts = numbered_prompt_text({});
    size_t at = prompts.find(":incoming node string:");
    ASSERT_NE(at, std::string::npos);
    size_t end = prompts.find("\r\n", at);
    // The whole prompt line is replaced so the output has a known shape: /DATA0 becomes the
    // sender's node and /DATA1 the text.
    prompts.replace(at, end - at, ":incoming node string:[From /DATA0: /DATA1]");
    put("PROMPTS.NUM", prompts);
    ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    create_node_queue();
    // The literal is split after \x10 because a following A would be read as another hex digit of
    // the escape. The 14 bytes include the closing NUL.
    append(1, 3, NODEMSG_TEXT,
           std::string("hi \x1c"
                       "K\x10"
                       "A there\0",
                       14));
    // The key answers the wait that follows a shown text.
    type_when_waiting("x");
    EXPECT_EQ(poll_node_queue(), 0);
    std::string seen = text_sent();
    // The control bytes 1C and 10 come out as dots, so another node's text can't send control
    // codes to the caller's screen.
    EXPECT_NE(seen.find("[From 3: hi .K.A there]"), std::string::npos) << seen;
    EXPECT_EQ(seen.find('\x1c'), std::string::npos);
    EXPECT_TRUE(run_options().flags & OPTF_REDRAW_INPUT);
}

TEST_F(NodeQueue, ATextToACallerWithDoNotDisturbIsAnsweredAndOneAtTheWaitingScreenDropped)
{
    create_node_queue();
    HolderProcess other;
    start_node(other, 2, "Alice", ACT_MENU);
    // Discards earlier output, so the empty result at the end proves that neither text was shown.
    sent();
    state.session.user.flags |= USERF_DO_NOT_DISTURB;
    append(1, 2, NODEMSG_TEXT, std::string("hi\0", 3));
    EXPECT_EQ(poll_node_queue(), 0);
    std::string two = queue(2);
    ASSERT_EQ(two.size(), 104u + 88u);
    NODEMSG m;
    std::memcpy(&m, two.data() + 104, sizeof m);
    // The refusal goes back to the sender's queue as a message of its own type, from node 1.
    EXPECT_EQ(m.type, NODEMSG_DND);
    EXPECT_EQ(m.from_node, 1);
    run_options().activity = ACT_WAITING;
    state.session.user.flags = 0;
    append(1, 2, NODEMSG_TEXT, std::string("hi\0", 3));
    EXPECT_EQ(poll_node_queue(), 0);
    // The size is unchanged: at the waiting screen the text is taken and dropped without an
    // answer.
    EXPECT_EQ(queue(2).size(), 104u + 88u);
    EXPECT_EQ(sent(), "");
}

TEST_F(NodeQueue, TheStatusHeaderShowsTheCallerFromActivity8On)
{
    create_node_queue();
    set_text_field(state.session.user.alias, "Carol");
    set_text_field(state.session.user.city, "Dayton");
    set_text_field(state.session.user.state, "OH");
    state.session.connect_rate = 14400;
    set_node_status(ACT_MENU_PROMPT, nullptr);
    NODEHDR h = header(1);
    EXPECT_STREQ(h.user_name, "Carol");
    EXPECT_STREQ(h.city_state, "Dayton,OH");
    EXPECT_EQ(h.rate, 14400);
    EXPECT_EQ(h.activity, ACT_MENU_PROMPT);
    set_node_status(ACT_NAMED_DOOR, "A door whose name is longer than thirty-one");
    h = header(1);
    // The text is cut to 31 characters, which leaves one byte of the 32-byte field for the NUL.
    EXPECT_EQ(std::string(h.activity_text), std::string("A door whose name is longer than thirty-one").substr(0, 31));
    state.session.mode |= MODE_LOCAL;
    set_node_status(ACT_WAITING, nullptr);
    // The session is already local here, yet the rate stays at 14400 until a status of 8 or above
    // writes the caller's fields again; then it becomes -1.
    EXPECT_EQ(header(1).rate, 14400) << "below 8 the caller's fields stay";
    set_node_status(ACT_MENU, nullptr);
    EXPECT_EQ(header(1).rate, -1);
}

// A caller moving between menus is listed at the next poll; what other
// nodes act on (a logon, a door, the end of a call) is written at once.
TEST_F(NodeQueue, MenuChangesWaitForThePollWhileLogonsDoorsAndWaitingAreWrittenAtOnce)
{
    create_node_queue();
    set_text_field(state.session.user.alias, "Carol");
    set_node_status(ACT_MENU_PROMPT, nullptr);
    EXPECT_EQ(header(1).activity, ACT_MENU_PROMPT) << "the caller's first status is written at once";
    set_node_status(ACT_MENU, nullptr);
    // The header still shows the older activity because a move between menus is only noted until
    // the poll.
    EXPECT_EQ(header(1).activity, ACT_MENU_PROMPT);
    poll_node_queue();
    EXPECT_EQ(header(1).activity, ACT_MENU) << "the poll writes what waited";
    set_node_status(ACT_MENU_PROMPT, nullptr);
    set_node_status(ACT_MENU, nullptr);
    poll_node_queue();
    EXPECT_EQ(header(1).activity, ACT_MENU) << "a change and its undoing before the poll";
    set_node_status(ACT_MENU_PROMPT, nullptr);
    set_node_status(ACT_NAMED_DOOR, "Tradewars");
    EXPECT_EQ(header(1).activity, ACT_NAMED_DOOR);
    EXPECT_STREQ(header(1).activity_text, "Tradewars");
    set_node_status(ACT_MENU, nullptr);
    EXPECT_EQ(header(1).activity, ACT_MENU) << "leaving a door is written at once";
    set_text_field(state.session.user.alias, "Dave");
    // The activity is the same as before; the changed alias alone forces the write.
    set_node_status(ACT_MENU, nullptr);
    EXPECT_STREQ(header(1).user_name, "Dave") << "another caller is written at once";
    set_node_status(ACT_MENU_PROMPT, nullptr);
    set_node_status(ACT_WAITING, nullptr);
    EXPECT_EQ(header(1).activity, ACT_WAITING);
    poll_node_queue();
    // The menu status noted just before must be dropped when the waiting status is written.
    // Otherwise this poll would put it back and show a caller who has left.
    EXPECT_EQ(header(1).activity, ACT_WAITING) << "nothing older is written after it";
}

TEST_F(NodeQueue, MessagesSentWhileTheOwnerReadsAndRewritesAreAllTakenOnce)
{
    create_node_queue();
    constexpr int COUNT = 400;
    HolderProcess sender;
    sender.start([&] {
        // The child takes node number 2, so its messages arrive as another node's while this
        // process reads and rewrites the same queue.
        run_state().node_number = 2;
        for (int i = 0; i < COUNT; ++i) {
            std::string n = std::to_string(i);
            if (send_node_msg(1, NODEMSG_PONG, n.c_str(), int(n.size()) + 1) != 0) return false;
        }
        return true;
    });
    // A multiset keeps duplicates: a message taken twice would count 2, and a lost one 0.
    std::multiset<int> seen;
    NODEMSG m;
    bool done = false;
    char report = 0;
    poll_real_until([&] {
        while (read_node_msg(&m, 1) == 0) seen.insert(std::atoi(reinterpret_cast<const char*>(m.data)));
        // Checked after the drain above, so the queue is read once more after the sender has
        // reported. That last pass catches extra copies that turn up after the first 400.
        if (done) return true;
        if (int(seen.size()) >= COUNT) {
            report = sender.report();
            done = true;
        }
        return false;
    });
    EXPECT_EQ(report, 'y');
    ASSERT_EQ(seen.size(), size_t(COUNT));
    for (int i = 0; i < COUNT; ++i) EXPECT_EQ(seen.count(i), 1u) << i;
}

TEST_F(NodeQueue, AQueueReplacedByAnotherProgramIsLockedAgainAtTheNextPoll)
{
    create_node_queue();
    put("NODES/node.1.copy", std::string(104, '\0'));
    // The rename puts an unlocked file under the queue's name, while this node's lock stays on the
    // old file that the name no longer leads to.
    ASSERT_EQ(rename((queue_path(1) + ".copy").c_str(), queue_path(1).c_str()), 0);
    EXPECT_EQ(seen_alive_elsewhere(1), 0);
    EXPECT_EQ(poll_node_queue(), 1);
    EXPECT_EQ(seen_alive_elsewhere(1), 1);
    // Now the name is gone altogether, so the poll has to create the file as well as lock it.
    ASSERT_EQ(unlink(queue_path(1).c_str()), 0);
    EXPECT_EQ(poll_node_queue(), 1);
    EXPECT_EQ(queue(1).size(), 104u);
    EXPECT_EQ(header(1).activity, ACT_MENU_PROMPT) << "the status is published again";
    EXPECT_EQ(seen_alive_elsewhere(1), 1);
}

TEST_F(NodeQueue, TheCopyLockIsAnotherRunningNodeCopying)
{
    create_node_queue();
    NODEHDR mine{};
    mine.activity = ACT_COPY_FILES;
    put_header(1, mine);
    EXPECT_EQ(check_copy_lock(), 0) << "this node's own copying holds nobody up";
    HolderProcess two;
    start_node(two, 2, "Alice", ACT_COPY_FILES);
    EXPECT_EQ(check_copy_lock(), -1);
    NODEHDR done = header(2);
    // Node 2 still has its caller on; just the activity changes, and that alone lifts the copy
    // lock.
    done.activity = ACT_MENU;
    put_header(2, done);
    EXPECT_EQ(check_copy_lock(), 0);
}

TEST_F(NodeQueue, TextsOneNodeLeavesUnreadInAnotherAreCappedAndOtherMessagesStillGo)
{
    setenv(NODE_TEXTS_MAX_SETTING, "3", 1);
    create_node_queue();
    HolderProcess other;
    start_node(other, 2, "Alice", ACT_MENU_PROMPT);
    // The cap counts by sender: this text from node 3 takes none of node 1's three places.
    append(2, 3, NODEMSG_TEXT, std::string("from 3\0", 7));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(send_node_msg(2, NODEMSG_TEXT, "hi", 3), 0) << i;
    EXPECT_EQ(send_node_msg(2, NODEMSG_TEXT, "one more", 9), NODE_QUEUE_FULL);
    EXPECT_EQ(send_node_msg(2, NODEMSG_TAKE_DOWN, "N", 2), 0) << "only texts are capped";
    // One text from node 3, three from node 1 and the take-down; the refused text left no record.
    EXPECT_EQ(messages(2).size(), 5u);
    EXPECT_EQ(error_log(), "") << "the sender is told, nothing is logged";
    // Node 2 read the first two: room for one more.
    NODEHDR h = header(2);
    // The offset becomes 104 + 2 * 88 = 280, past node 3's text and node 1's first. Two of node
    // 1's texts stay unread, so one more fits and the next is refused.
    h.read_offset = uint32_t(NODEHDR_SIZE + 2 * NODEMSG_SIZE);
    QUEUEFILE q;
    ASSERT_EQ(open_queue(2, 1, &q), QUEUE_OPENED);
    write_queue_header(&q, &h);
    close_queue(&q);
    EXPECT_EQ(send_node_msg(2, NODEMSG_TEXT, "again", 6), 0);
    EXPECT_EQ(send_node_msg(2, NODEMSG_TEXT, "and again", 10), NODE_QUEUE_FULL);
    // The setting belongs to the whole process and would otherwise cap texts in tests that run
    // later.
    unsetenv(NODE_TEXTS_MAX_SETTING);
}

TEST_F(NodeQueue, TextsWaitingTogetherAreShownAtOnceAndWaitForOneKey)
{
    std::string prompts = numbered_prompt_text({});
    size_t at = prompts.find(":incoming node string:");
    ASSERT_NE(at, std::string::npos);
    prompts.replace(at, prompts.find("\r\n", at) - at, ":incoming node string:[From /DATA0: /DATA1]");
    put("PROMPTS.NUM", prompts);
    ASSERT_EQ(load_prompts_from("C:\\PROMPTS.NUM"), PROMPTLOAD_OK);
    create_node_queue();
    // The NUL is added by hand because append() stores just the bytes it is given and takes the
    // length from them.
    for (int i = 1; i <= 20; ++i) append(1, 2, NODEMSG_TEXT, "text " + std::to_string(i) + std::string(1, '\0'));
    // One key is supplied for twenty texts, so a wait after each text would find no more input.
    type_when_waiting("x");
    EXPECT_EQ(poll_node_queue(), 0);
    std::string seen = text_sent();
    for (int i = 1; i <= 20; ++i)
        EXPECT_NE(seen.find("[From 2: text " + std::to_string(i) + "]"), std::string::npos) << i << seen;
    EXPECT_FALSE(state.session.logged_off) << "one key was enough for all of them";
    EXPECT_TRUE(run_options().flags & OPTF_REDRAW_INPUT);
    EXPECT_EQ(poll_node_queue(), 1) << "every one was taken";
}
