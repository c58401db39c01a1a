// Several real nodes on one data tree with real telnet callers: who is on
// where, a text from one caller to another, a second logon refused, a room
// conversation, a caller put out of a room, a room whose member's node died,
// the sysop's orders, a node killed with a caller on.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "layouts/nodequeue.h"
#include "layouts/text_field.h"
#include "platform/fileio/activity.h"
#include "platform/host/dos_path.h"
#include "session/nodes/node_messages.h"
#include "session/nodes/queue_file.h"
#include "store/records/runstate.h"
#include "tests/session/e2e/board.h"
#include "tests/support/real_wait.h"

namespace {

constexpr const char* SCRIPT = "../nodes_e2e/node_caller.exp";
// The pattern skips to the first bracket and then wants two or more keys parted by commas up to
// the closing bracket, as in (A,B,?). Waiting for that bracket means that the whole prompt has
// arrived before the next keys are sent. CHAT works in the same way.
constexpr const char* TOP = R"(Main menu [^(]*\(([A-Z?],)+[A-Z?]\))";
constexpr const char* CHAT = R"(Teleconference [^(]*\(([A-Z?],)+[A-Z?]\))";

// A caller's pairs, then the logoff from the main menu.
std::vector<std::string> then_log_off(std::vector<std::string> pairs)
{
    // After the name and the password the list runs in couples, what to send and what to wait for,
    // so the list passed in must have an even length. With an odd one, the g that starts the
    // logoff would be taken as text to wait for.
    pairs.insert(pairs.end(), {"g\r", "Log off now", "y", "Thanks for calling"});
    return pairs;
}

// Each test starts real node processes, lets scripted telnet callers work on them and judges by
// three things: the callers' transcripts, the queue and room files in the node directory, and the
// board's logs. Callers run side by side, so their order is fixed by marker files and by the
// activity a node writes into its queue header, not by sleeping. The test process itself can send
// node messages as node 9.
class NodesTest : public BoardTest {
protected:
    // The index is the node number, so slot 0 is not started by a test.
    NODERUN nodes[4];
    // The run state is set by pointer, so this object has to stay alive until TearDown puts the
    // earlier one back.
    RUNSTATE peer{};
    RUNSTATE* before = nullptr;

    void SetUp() override
    {
        BoardTest::SetUp();
        lay_tree();
        // The tests lean on the gap between these levels: a logon condition of s250 lets Alice in
        // with 255 and keeps Bob out with 20.
        add_user("Alice", "alpha", 255);
        add_user("Bob", "bravo", 20);
        // This process plays a node without a queue of its own (node 9),
        // for what the board's programs cannot be made to send.
        ASSERT_EQ(set_drive_root('C', root.c_str()), 0);
        init_run_state(peer);
        // Drive C is mapped to the test's root above, so this is root/BBS/NODEDIR, the directory
        // where queue() and the room checks look by its host path.
        set_text_field(peer.config.node_dir, "C:\\BBS\\NODEDIR");
        set_text_field(peer.config.system_dir, "C:\\BBS\\SYSFILES");
        // Messages sent by this process carry the number 9, which is the sender the error log is
        // expected to name.
        peer.node_number = 9;
        before = set_run_state(&peer);
    }

    // The nodes are stopped first, while their data tree is still there, and the run state is
    // restored before the fixture and its peer are gone.
    void TearDown() override
    {
        for (NODERUN& n : nodes) stop_node(n);
        set_run_state(before);
        BoardTest::TearDown();
    }

    std::string mark(const std::string& name) const { return root + "/" + name; }
    // An empty file is enough, since its existence is the signal. The callers' @mark: and @wait:
    // steps use the same paths, so the test can release a caller just as another caller can.
    void make_mark(const std::string& name) const { fclose(fopen(mark(name).c_str(), "w")); }
    std::string queue(int node) const { return read(root + "/BBS/NODEDIR/node." + std::to_string(node)); }
    // A missing or short queue gives an all-zero header rather than a failure, so that it can be
    // read again and again while a node is starting or replacing its file.
    NODEHDR header(int node) const
    {
        NODEHDR h{};
        std::string bytes = queue(node);
        if (bytes.size() >= sizeof h) std::memcpy(&h, bytes.data(), sizeof h);
        return h;
    }
    // Both ends of the range are included; pass the same value twice to wait for one exact state.
    // The result is false when the time runs out.
    bool wait_activity(int node, int low, int high)
    {
        return poll_real_until([&] {
            NODEHDR h = header(node);
            return h.activity >= low && h.activity <= high;
        });
    }
    // What the caller's screen showed while pairs first to last ran: the
    // rows of each screen between two clears (libvterm).
    std::vector<std::string> screen_at(const std::string& transcript, int first, int last = 0) const
    {
        std::string seen = read(transcript);
        // The transcript has a line @@pair N@@ where each couple starts, counted from 1 after the
        // name and the password. In {"Bob", "bravo", "", TOP, "w\r", TOP} the w is therefore pair
        // 2. Adding a couple to a caller's list shifts the numbers that its screen_at calls must
        // use.
        std::string start = "@@pair " + std::to_string(first) + "@@\n";
        size_t from = seen.find(start);
        if (from == std::string::npos) return {};
        // The part ends at the marker after the last pair wanted: 4 and 8 give everything up to
        // @@pair 9@@, and 4 alone stops at @@pair 5@@. Without such a marker the part runs to the
        // end of the transcript.
        size_t to = seen.find("@@pair " + std::to_string((last ? last : first) + 1) + "@@", from);
        std::string part = seen.substr(from, to == std::string::npos ? std::string::npos : to - from);
        // Markers inside the part are cut out together with the line break before them, so a
        // screen row that a marker split is whole again: "ab\n@@pair 5@@\ncd" becomes "abcd".
        for (size_t at = part.find("\n@@pair "); at != std::string::npos; at = part.find("\n@@pair ")) {
            // Starting three characters on skips the line break and the opening @@, so the search
            // finds the closing @@ of the same marker. If the marker is cut off, everything from
            // it onwards is dropped.
            size_t close = part.find("@@\n", at + 3);
            part.erase(at, close == std::string::npos ? std::string::npos : close + 3 - at);
        }
        // The first marker has no line break in front of it within the part, so the loop above
        // passed it by; its line is removed here.
        if (part.compare(0, 2, "@@") == 0) part.erase(0, part.find('\n') + 1);
        return screens_rows(part);
    }
};

TEST_F(NodesTest, WhoIsOnATextWithinTwoSecondsAndASecondLogonRefused)
{
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(start_node(nodes[n], n)) << read(nodes[n].err_path);
    std::string bob_log = root + "/bob.log", alice_log = root + "/alice.log", again_log = root + "/again.log";
    // Bob waits for Alice before he lists the callers, then marks that he has done so, and pair 5
    // waits without typing for her text. He stays on until alice.done, so both are on for each
    // other's list.
    int bob = start_caller(SCRIPT, nodes[2].port, bob_log,
                           then_log_off({"Bob", "bravo", "", TOP, "@wait:" + mark("alice.on"), "", "w\r", TOP,
                                         "@mark:" + mark("bob.listed"), "", "", "Message from node 1", "x", "",
                                         "@wait:" + mark("alice.done"), ""}));
    // Bob has to be on node 2 before Alice starts, or her list could come too early to show him.
    ASSERT_TRUE(wait_activity(2, ACT_MENU_PROMPT, 200)) << "Bob is at the menu on node 2";
    // Alice sends her text only after Bob has made his list, and then stays on until again.done:
    // the second logon under her name must find her still on node 1.
    int alice = start_caller(SCRIPT, nodes[1].port, alice_log,
                             then_log_off({"Alice", "alpha", "", TOP, "@mark:" + mark("alice.on"), "", "w\r", TOP,
                                           "@wait:" + mark("bob.listed"), "", "n\r2\rHello from Alice\r", TOP,
                                           "@wait:" + mark("again.done"), "", "@mark:" + mark("alice.done"), ""}));
    // The text: from the moment it lies in node 2's queue until node 2 took
    // it and showed it.
    ASSERT_TRUE(poll_real_until([&] { return queue(2).size() > NODEHDR_SIZE; }, std::chrono::milliseconds(2)));
    auto queued = std::chrono::steady_clock::now();
    // A queue longer than its header holds a message, and one as long as the header has been read.
    // The poll runs every 2 ms because the text may lie there only briefly.
    ASSERT_TRUE(poll_real_until([&] { return queue(2).size() == NODEHDR_SIZE; }, std::chrono::milliseconds(2)));
    EXPECT_LT(std::chrono::steady_clock::now() - queued, std::chrono::seconds(2));

    ASSERT_TRUE(poll_real_until([&] { return access(mark("alice.on").c_str(), F_OK) == 0; }));
    // Node 3 is free, so the refusal can only come from Alice being on node 1. It has to appear
    // straight after the logon, before any menu.
    int again = run_caller(SCRIPT, nodes[3].port, again_log, {"Alice", "-", "", "You are already on another node"});
    EXPECT_EQ(again, 0) << read(again_log);
    // This releases Alice; her alice.done mark then releases Bob, which is why she is waited for
    // first.
    make_mark("again.done");
    EXPECT_EQ(wait_caller(alice), 0) << read(alice_log);
    EXPECT_EQ(wait_caller(bob), 0) << read(bob_log);

    // Pair 3 is the w command in both lists, and pair 5 of Bob's is the wait in which the text
    // arrives.
    std::vector<std::string> alice_list = screen_at(alice_log, 3);
    EXPECT_TRUE(has_row(alice_list, "Node  User")) << joined(alice_list);
    EXPECT_TRUE(has_row(alice_list, "1    Alice                Springfield,IL")) << joined(alice_list);
    EXPECT_TRUE(has_row(alice_list, "2    Bob                  Springfield,IL")) << joined(alice_list);
    std::vector<std::string> bob_list = screen_at(bob_log, 3);
    EXPECT_TRUE(has_row(bob_list, "1    Alice                Springfield,IL")) << joined(bob_list);
    EXPECT_TRUE(has_row(bob_list, "2    Bob                  Springfield,IL")) << joined(bob_list);
    std::vector<std::string> bob_text = screen_at(bob_log, 5);
    EXPECT_TRUE(has_row(bob_text, "Message from node 1: Hello from Alice")) << joined(bob_text);
    EXPECT_TRUE(has_row(screen_rows(read(again_log)), "You are already on another node.")) << read(again_log);
}

TEST_F(NodesTest, AFloodOfTextsFromAnotherNodeLeavesTheTargetNodeAnsweringTheNextCaller)
{
    for (int n = 1; n <= 2; ++n) ASSERT_TRUE(start_node(nodes[n], n)) << read(nodes[n].err_path);
    std::string bob_log = root + "/bob.log", alice_log = root + "/alice.log", next_log = root + "/next.log";
    // Bob sits at the menu without a key while the texts come, and drops
    // while the node waits for his key after showing them.
    int bob = start_caller(SCRIPT, nodes[2].port, bob_log,
                           {"Bob", "bravo", "", TOP, "@wait:" + mark("flood.done"), "Flood 10", "@hangup", ""});
    ASSERT_TRUE(wait_activity(2, ACT_MENU_PROMPT, 200)) << "Bob is at the menu on node 2";
    constexpr int FLOOD = 300;
    std::vector<std::string> pairs = {"Alice", "alpha", "", TOP};
    // One couple per text: command, node and text go out together, and the next text waits until
    // the main menu is back. A sender held up by a full queue must still get back to the menu each
    // time.
    for (int i = 1; i <= FLOOD; ++i) pairs.insert(pairs.end(), {"n\r2\rFlood " + std::to_string(i) + "\r", TOP});
    pairs.insert(pairs.end(), {"@mark:" + mark("flood.done"), ""});
    int alice = start_caller(SCRIPT, nodes[1].port, alice_log, then_log_off(pairs));
    EXPECT_EQ(wait_caller(alice), 0) << read(alice_log);
    // Alice makes this mark herself at the end of her list. Making it again here lets Bob go on
    // even if her script failed halfway, so the test ends instead of waiting for him.
    make_mark("flood.done");
    EXPECT_EQ(wait_caller(bob), 0) << read(bob_log);

    std::string bob_saw = read(bob_log);
    EXPECT_NE(bob_saw.find("Message from node 1"), std::string::npos) << bob_saw;
    EXPECT_NE(bob_saw.find("Flood 2"), std::string::npos) << bob_saw;
    std::string alice_saw = read(alice_log);
    // This is the sender's side of the limit: once too many of her texts lie unread, Alice is told
    // so instead of having more of them queued.
    EXPECT_NE(alice_saw.find("Node 2 has not read your last messages yet"), std::string::npos);
    // What follows the header is whole message records, so a queue of the header and three records
    // gives 3.
    size_t queued = (queue(2).size() - NODEHDR_SIZE) / NODEMSG_SIZE;
    EXPECT_LE(queued, size_t(NODE_TEXTS_MAX_DEFAULT)) << "what one sender may leave in the queue";

    // The next caller of node 2 logs on and off as any caller does.
    EXPECT_EQ(run_caller(SCRIPT, nodes[2].port, next_log, then_log_off({"Bob", "bravo", "", TOP})), 0)
        << read(next_log) << read(nodes[2].err_path);
    EXPECT_TRUE(wait_waiting(nodes[2], 3)) << read(nodes[2].err_path);
}

TEST_F(NodesTest, TwoCallersTalkInARoom)
{
    for (int n = 1; n <= 2; ++n) ASSERT_TRUE(start_node(nodes[n], n)) << read(nodes[n].err_path);
    std::string bob_log = root + "/bob.log", alice_log = root + "/alice.log";
    // The control codes 0x1c and 0x10 are typed in the middle of the line. The literal is split
    // after \x10 because C++ takes as many hex digits as follow: written in one piece, the A of
    // Aplain would become part of the code.
    int alice = start_caller(SCRIPT, nodes[1].port, alice_log,
                             then_log_off({"Alice", "alpha", "", TOP, "t\r", CHAT, "c\rLounge\r", R"(\?)", "n",
                                           R"(People here:Alice\(1\))", "", "Bob entered",
                                           "Hi Bob, \x1c"
                                           "K\x10"
                                           "Aplain\r",
                                           "Hello Alice", "/leave\r", CHAT, "q\r", TOP}));
    // The first room made on an empty node directory gets number 0, which is also what Bob types
    // to join it.
    std::string room = root + "/BBS/NODEDIR/0.cht";
    ASSERT_TRUE(poll_real_until([&] { return access(room.c_str(), F_OK) == 0; }));
    // The file alone is not enough: Alice must also be shown as in the room before Bob starts, or
    // he could come before she is ready to see him enter.
    ASSERT_TRUE(wait_activity(1, ACT_CHAT_ROOM, ACT_CHAT_ROOM));
    // Bob answers only after the end of Alice's line has arrived, and she leaves only after his
    // answer. His /who comes after Alice left, so the list has to name him alone.
    int bob = start_caller(SCRIPT, nodes[2].port, bob_log,
                           then_log_off({"Bob",
                                         "bravo",
                                         "",
                                         TOP,
                                         "t\r",
                                         CHAT,
                                         "l\r",
                                         "0. Lounge",
                                         "j\r0\r",
                                         "People here:",
                                         "",
                                         "plain",
                                         "Hello Alice\r",
                                         "",
                                         "",
                                         "Alice left",
                                         "/who\r",
                                         R"(People here:Bob\(2\))",
                                         "/leave\r",
                                         CHAT,
                                         "q\r",
                                         TOP}));
    EXPECT_EQ(wait_caller(bob), 0) << read(bob_log);
    EXPECT_EQ(wait_caller(alice), 0) << read(alice_log);

    // Pairs 4 to 8 run from joining to /who. The range is taken whole because a line from the
    // other node may arrive while an earlier or later pair is running.
    std::vector<std::string> bob_rows = screen_at(bob_log, 4, 8);
    EXPECT_TRUE(has_row(bob_rows, "People here:Alice(1),Bob(2)")) << joined(bob_rows);
    // The codes typed into the line never became part of it.
    EXPECT_TRUE(has_row(bob_rows, "Alice(1): Hi Bob, KAplain")) << joined(bob_rows);
    // The raw transcript is searched, since a control byte would not show up in the rows of a
    // screen.
    EXPECT_EQ(read(bob_log).find('\x1c'), std::string::npos);
    std::vector<std::string> alice_rows = screen_at(alice_log, 4, 6);
    EXPECT_TRUE(has_row(alice_rows, "Bob entered")) << joined(alice_rows);
    EXPECT_TRUE(has_row(alice_rows, "Bob(2): Hello Alice")) << joined(alice_rows);
    EXPECT_TRUE(has_row(alice_rows, "Alice(1): Hi Bob")) << joined(alice_rows);
    std::vector<std::string> last = screen_at(bob_log, 7, 8);
    EXPECT_TRUE(has_row(last, "Alice left")) << joined(last);
    EXPECT_FALSE(access(room.c_str(), F_OK) == 0) << "the last member out deletes the room";
}

TEST_F(NodesTest, TheOwnerPutsACallerOutOfTheRoom)
{
    for (int n = 1; n <= 2; ++n) ASSERT_TRUE(start_node(nodes[n], n)) << read(nodes[n].err_path);
    std::string bob_log = root + "/bob.log", alice_log = root + "/alice.log";
    // The pattern after /who ends in a line break, so it matches only if no name follows Alice's.
    // The kick is typed as bob and reported as Bob.
    int alice = start_caller(SCRIPT, nodes[1].port, alice_log,
                             then_log_off({"Alice",
                                           "alpha",
                                           "",
                                           TOP,
                                           "t\r",
                                           CHAT,
                                           "c\rLounge\r",
                                           R"(\?)",
                                           "n",
                                           R"(People here:Alice\(1\))",
                                           "",
                                           "Bob entered",
                                           "/kick:bob\r",
                                           "Bob kicked out",
                                           "/who\r",
                                           R"(People here:Alice\(1\)\r?\n)",
                                           "/leave\r",
                                           CHAT,
                                           "q\r",
                                           TOP}));
    std::string room = root + "/BBS/NODEDIR/0.cht";
    ASSERT_TRUE(poll_real_until([&] { return access(room.c_str(), F_OK) == 0; }));
    ASSERT_TRUE(wait_activity(1, ACT_CHAT_ROOM, ACT_CHAT_ROOM));
    // After joining, Bob types nothing and waits for the teleconference menu: only being put out
    // can bring him back there.
    int bob = start_caller(
        SCRIPT, nodes[2].port, bob_log,
        then_log_off({"Bob", "bravo", "", TOP, "t\r", CHAT, "j\r0\r", "People here:", "", CHAT, "q\r", TOP}));
    EXPECT_EQ(wait_caller(bob), 0) << read(bob_log);
    EXPECT_EQ(wait_caller(alice), 0) << read(alice_log);
    std::vector<std::string> rows = screen_at(alice_log, 6);
    EXPECT_TRUE(has_row(rows, "Bob kicked out")) << joined(rows);
    EXPECT_FALSE(access(room.c_str(), F_OK) == 0) << "nobody is left in it";
}

TEST_F(NodesTest, ARoomWhoseOnlyMembersNodeWasKilledIsRemovedWhenRoomsAreListed)
{
    for (int n = 1; n <= 2; ++n) ASSERT_TRUE(start_node(nodes[n], n)) << read(nodes[n].err_path);
    std::string bob_log = root + "/bob.log", alice_log = root + "/alice.log";
    // Nobody makes the mark never, so this caller stays in the room until the test kills his
    // script.
    int bob = start_caller(SCRIPT, nodes[2].port, bob_log,
                           {"Bob", "bravo", "", TOP, "t\r", CHAT, "c\rDen\r", R"(\?)", "n", R"(People here:Bob\(2\))",
                            "@wait:" + mark("never"), ""});
    std::string room = root + "/BBS/NODEDIR/0.cht";
    ASSERT_TRUE(poll_real_until([&] { return access(room.c_str(), F_OK) == 0; }));
    ASSERT_TRUE(wait_activity(2, ACT_CHAT_ROOM, ACT_CHAT_ROOM));
    // SIGKILL cannot be caught, so the node has no chance to take its member out of the room or to
    // delete its queue.
    kill(nodes[2].pid, SIGKILL);
    waitpid(nodes[2].pid, nullptr, 0);
    // The process is already reaped, so its number is cleared; otherwise TearDown would try to
    // stop a process that is gone and whose number may have been given to another.
    nodes[2].pid = -1;
    ASSERT_TRUE(access(room.c_str(), F_OK) == 0) << "a killed node cleans nothing";
    std::string log = root + "/list.log";
    EXPECT_EQ(
        run_caller(SCRIPT, nodes[1].port, log,
                   then_log_off({"Alice", "alpha", "", TOP, "t\r", CHAT, "l\r", "No chat groups exist!", "q\r", TOP})),
        0)
        << read(log);
    EXPECT_FALSE(access(room.c_str(), F_OK) == 0);
    // The script still waits for its mark and would not end by itself. How it ends does not
    // matter, so the result of the wait is not checked.
    kill(bob, SIGKILL);
    wait_caller(bob);
}

TEST_F(NodesTest, AnEventTakesEveryNodeDownAndTheyComeBackWhenItEnds)
{
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(start_node(nodes[n], n)) << read(nodes[n].err_path);
    // All three must be idle before the order goes out, so that what follows tests nodes without a
    // caller on.
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(wait_activity(n, ACT_WAITING, ACT_WAITING)) << n;
    // The event runner's half: tell every node, and wait until all are down.
    go_down_for_event(0);
    // The headers are read once, without polling: go_down_for_event has to come back only when
    // every node is down.
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(header(n).activity, ACT_GOING_DOWN) << n;
    // The length 2 covers the digit and its closing zero byte. This process is node 9, so nodes 1
    // to 3 are all others to it.
    ASSERT_EQ(send_node_msg(NODES_OTHERS, NODEMSG_EVENT_STATE, "2", 2), 0);
    // Back up: each node answers a caller again. The caller is off the
    // board only once the node has finished the logoff and waits again: a
    // call to the next node before that finds him still on.
    for (int n = 1; n <= 3; ++n) {
        std::string log = root + "/after" + std::to_string(n) + ".log";
        // The same caller is used on each node in turn, so every call also checks that the one
        // before was closed properly; were Bob still on, he would be refused.
        EXPECT_EQ(run_caller(SCRIPT, nodes[n].port, log, then_log_off({"Bob", "bravo", "", TOP})), 0) << n << read(log);
        EXPECT_TRUE(wait_activity(n, ACT_WAITING, ACT_WAITING)) << n;
    }
}

TEST_F(NodesTest, TheSysopsTakeDownOrderEndsTheOtherNodesRun)
{
    for (int n = 1; n <= 2; ++n) ASSERT_TRUE(start_node(nodes[n], n)) << read(nodes[n].err_path);
    std::string log = root + "/sysop.log";
    // Alice gives the order from node 1 and goes back to the sysop menu, so node 1 has to keep
    // running while the other one ends.
    EXPECT_EQ(run_caller(SCRIPT, nodes[1].port, log,
                         then_log_off({"Alice", "alpha", "", TOP, "s\r", R"(Sysop [^(]*\()", "d\r2\r",
                                       R"(Take down node\?)", "y", R"(Sysop [^(]*\()", "q\r", TOP})),
              0)
        << read(log);
    // Unlike the event, which nodes sit out, this order ends the process, and it has to end with
    // exit status 0, not by a signal.
    EXPECT_EQ(wait_node_exit(nodes[2]), 0);
    EXPECT_FALSE(access((root + "/BBS/NODEDIR/node.2").c_str(), F_OK) == 0) << "its queue went with its run";
}

TEST_F(NodesTest, AnEmptyNodeNumberCancelsTheLogonConditionAndTheTakeDown)
{
    for (int n = 1; n <= 2; ++n) ASSERT_TRUE(start_node(nodes[n], n)) << read(nodes[n].err_path);
    std::string log = root + "/sysop.log";
    // What the sysop types after the empty answer is no condition and no
    // answer to a question: it is read at the sysop menu's prompt.
    EXPECT_EQ(run_caller(SCRIPT, nodes[1].port, log,
                         then_log_off({"Alice", "alpha", "", TOP, "s\r", R"(Sysop [^(]*\()", "l\r\r",
                                       R"(Sysop [^(]*\()", "d\r\r", R"(Sysop [^(]*\()", "q\r", TOP})),
              0)
        << read(log);
    // This question and the one below follow only a valid node number. An empty answer has to
    // bring the sysop menu back before either is asked.
    EXPECT_EQ(read(log).find("Enter SACS for logon event"), std::string::npos) << read(log);
    EXPECT_EQ(read(log).find("Take down node"), std::string::npos) << read(log);
    EXPECT_TRUE(wait_activity(1, ACT_WAITING, ACT_WAITING));
    // Node 1 still takes its callers, and its run goes on after the call.
    std::string bob_log = root + "/bob.log";
    // Bob's level is 20. Had an empty number been taken as this node and some condition been set,
    // or had the node been ordered down, this call could fail.
    EXPECT_EQ(run_caller(SCRIPT, nodes[1].port, bob_log, then_log_off({"Bob", "bravo", "", TOP})), 0) << read(bob_log);
    EXPECT_TRUE(wait_activity(1, ACT_WAITING, ACT_WAITING));
    EXPECT_EQ(header(1).activity, ACT_WAITING);
}

TEST_F(NodesTest, StartedWithCleanupANodeThatStoppedTakesItsQueueWithoutAnError)
{
    ASSERT_TRUE(start_node(nodes[2], 2)) << read(nodes[2].err_path);
    ASSERT_TRUE(wait_activity(2, ACT_WAITING, ACT_WAITING));
    kill(nodes[2].pid, SIGKILL);
    waitpid(nodes[2].pid, nullptr, 0);
    nodes[2].pid = -1;
    // The queue of the killed run is still in the node directory. Started with CLEANUP, the node
    // takes it over and notes that in the ordinary log, while a plain start after a kill writes to
    // the error log, as a later test checks.
    ASSERT_TRUE(start_node(nodes[2], 2, 0, {"CLEANUP"})) << read(nodes[2].err_path);
    EXPECT_EQ(header(2).activity, ACT_WAITING);
    EXPECT_EQ(read(sysfiles + "/errorlog.asc").find("had stopped without its end"), std::string::npos)
        << read(sysfiles + "/errorlog.asc");
    EXPECT_NE(read(sysfiles + "/log.asc").find("Node 2's queue from a run that stopped is made anew (CLEANUP)"),
              std::string::npos)
        << read(sysfiles + "/log.asc");
}

TEST_F(NodesTest, ACallerRefusedByTheLogonConditionIsToldAndTheLogSaysWhy)
{
    for (int n = 1; n <= 2; ++n) ASSERT_TRUE(start_node(nodes[n], n)) << read(nodes[n].err_path);
    std::string log = root + "/sysop.log";
    // The condition is given to node 1, the one Alice is on. It must not end her own call: she
    // still returns to the sysop menu and logs off as usual.
    EXPECT_EQ(run_caller(SCRIPT, nodes[1].port, log,
                         then_log_off({"Alice", "alpha", "", TOP, "s\r", R"(Sysop [^(]*\()", "l\r1\r",
                                       "Enter SACS for logon event:", "s250\r", R"(Sysop [^(]*\()", "q\r", TOP})),
              0)
        << read(log);
    // The node takes the order from its queue at the end of the call.
    EXPECT_TRUE(wait_activity(1, ACT_WAITING, ACT_WAITING));
    std::string bob_log = root + "/bob.log";
    // The result is not used; what Bob was told is checked in his transcript, and the reason for
    // the refusal in the log.
    run_caller(SCRIPT, nodes[1].port, bob_log, {"Bob", "bravo", "", "admits only some callers"});
    EXPECT_NE(read(bob_log).find("admits only some callers at this time"), std::string::npos) << read(bob_log);
    // The caller is gone before the node has finished writing about the call, so the log is read
    // again until both lines are there.
    EXPECT_TRUE(poll_real_until([&] {
        std::string calls = read(sysfiles + "/log.asc");
        return calls.find("Refused by the node's logon condition \"s250\"") != std::string::npos &&
               calls.find("ended (refused by the logon condition)") != std::string::npos;
    })) << read(sysfiles + "/log.asc");
    // Alice's level meets it.
    std::string again = root + "/alice.log";
    // The node must be done with the refused call before the next one comes in.
    EXPECT_TRUE(wait_activity(1, ACT_WAITING, ACT_WAITING));
    EXPECT_EQ(run_caller(SCRIPT, nodes[1].port, again, then_log_off({"Alice", "alpha", "", TOP})), 0) << read(again);
}

TEST_F(NodesTest, ANodeKilledWithACallerOnIsNoLongerListedAndStartsAgainUnderItsNumber)
{
    for (int n = 1; n <= 2; ++n) ASSERT_TRUE(start_node(nodes[n], n)) << read(nodes[n].err_path);
    std::string bob_log = root + "/bob.log", alice_log = root + "/alice.log";
    int bob = start_caller(SCRIPT, nodes[2].port, bob_log, {"Bob", "bravo", "", TOP, "@wait:" + mark("never"), ""});
    ASSERT_TRUE(wait_activity(2, ACT_MENU_PROMPT, 200));
    // Asked from this process as node 9, so Bob is found through the node files and not through
    // anything node 2 holds in memory.
    EXPECT_EQ(is_user_online("Bob"), 1);
    kill(nodes[2].pid, SIGKILL);
    waitpid(nodes[2].pid, nullptr, 0);
    nodes[2].pid = -1;
    // Nobody took Bob off the board, so he has to disappear because his node no longer runs. The
    // check runs every 10 ms for up to 3 seconds.
    EXPECT_TRUE(poll_real_until([&] { return is_user_online("Bob") == 0; }, std::chrono::milliseconds(10),
                                std::chrono::seconds(3)));
    int alice = start_caller(SCRIPT, nodes[1].port, alice_log, then_log_off({"Alice", "alpha", "", TOP, "w\r", TOP}));
    EXPECT_EQ(wait_caller(alice), 0) << read(alice_log);
    // Pair 2 is the w command, as pair 1 is the logon up to the main menu.
    std::vector<std::string> rows = screen_at(alice_log, 2);
    EXPECT_TRUE(has_row(rows, "1    Alice                Springfield,IL")) << joined(rows);
    EXPECT_FALSE(has_row(rows, "Bob")) << joined(rows);
    kill(bob, SIGKILL);
    wait_caller(bob);

    // This start comes without CLEANUP, so the queue left behind is taken over but reported in the
    // error log.
    ASSERT_TRUE(start_node(nodes[2], 2)) << read(nodes[2].err_path);
    EXPECT_EQ(header(2).activity, ACT_WAITING);
    EXPECT_NE(read(sysfiles + "/errorlog.asc").find("Node 2 had stopped without its end"), std::string::npos);
    // The same user on the same node: what the killed run left must not make the board think that
    // he is still on.
    int again = run_caller(SCRIPT, nodes[2].port, root + "/again.log", then_log_off({"Bob", "bravo", "", TOP}));
    EXPECT_EQ(again, 0) << read(root + "/again.log");
}

TEST_F(NodesTest, BadQueueFilesAreLoggedAndPassedOverWhileTheNodeRuns)
{
    ASSERT_TRUE(start_node(nodes[1], 1)) << read(nodes[1].err_path);
    std::string log = sysfiles + "/errorlog.asc";
    // The node finds a bad file in its own time, so each expected line of the error log is waited
    // for.
    auto logged = [&](const char* text) {
        return poll_real_until([&] { return read(log).find(text) != std::string::npos; });
    };
    // Cutting the file to nothing and writing from offset 0 makes it exactly as long as the bytes
    // given, so a header cut short really is short. The lambda returns nothing because the ASSERT
    // macros leave it with a plain return.
    auto rewrite = [&](const std::string& bytes) {
        QUEUEFILE q;
        ASSERT_EQ(open_queue(1, 1, &q), QUEUE_OPENED);
        ASSERT_EQ(ftruncate(q.fd, 0), 0);
        ASSERT_EQ(pwrite(q.fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        close_queue(&q);
    };
    // A header cut short.
    rewrite(std::string(50, 'x'));
    EXPECT_TRUE(logged("shorter than its header"));
    // The node is expected to repair its queue: an all-zero header of full length and no messages.
    EXPECT_TRUE(poll_real_until([&] { return queue(1) == std::string(NODEHDR_SIZE, '\0'); }));
    // A read offset past the end, with a message behind the header.
    NODEHDR h{};
    // The file holds one header and one message, so this offset lies far beyond its end, and the
    // message behind the header cannot be reached by it.
    h.read_offset = 99999;
    NODEMSG m{};
    // This message does not go through send_node_msg, so its sender and type are filled in by
    // hand.
    m.from_node = 9;
    m.type = NODEMSG_PONG;
    rewrite(std::string(reinterpret_cast<const char*>(&h), sizeof h) +
            std::string(reinterpret_cast<const char*>(&m), sizeof m));
    EXPECT_TRUE(logged("past its end"));
    // A message of a type nobody knows, and a text to a node nobody is on.
    ASSERT_EQ(send_node_msg(1, 77, "??", 3), 0);
    EXPECT_TRUE(logged("unknown type 77 from node 9"));
    ASSERT_EQ(send_node_msg(1, NODEMSG_TEXT, "nobody", 7), 0);
    // Back at header length, both messages have been taken: one of unknown type, or a text without
    // a caller to show it to, must not stay at the front and block the queue.
    EXPECT_TRUE(poll_real_until([&] { return queue(1).size() == NODEHDR_SIZE; }));
    // The node still answers calls and its queue still counts as running.
    std::string call = root + "/call.log";
    EXPECT_EQ(run_caller(SCRIPT, nodes[1].port, call, then_log_off({"Bob", "bravo", "", TOP})), 0) << read(call);
    // With WNOHANG, 0 means that the child exists and has not ended; a crashed node would give its
    // process number here.
    EXPECT_EQ(waitpid(nodes[1].pid, nullptr, WNOHANG), 0);
    // The send succeeds only if the queue still counts as that of a running node, which shows that
    // repairing the file did not cost the node its place.
    EXPECT_EQ(send_node_msg(1, NODEMSG_PONG, nullptr, 0), 0);
}

}  // namespace
