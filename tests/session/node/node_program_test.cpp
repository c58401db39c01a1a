// The real vlnr on a data tree of its own, called over telnet on 127.0.0.1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "layouts/config.h"
#include "layouts/text_field.h"
#include "tests/session/node/node_process.h"

namespace {

// Deadlines, generous for a loaded machine: a passing run never waits one
// out.
constexpr int START_MS = 30000;
constexpr int CALL_MS = 30000;
// A caller who hung up at the name prompt: the logoff's one hang-up command
// to a modem without carrier waits its full time for an OK.
constexpr int CALL_END_MS = 60000;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets a fresh tree with no node started yet, so it can still edit the configuration or
// take a snapshot first.
class NodeProgramTest : public NodeTree {
protected:
    void SetUp() override
    {
        NodeTree::SetUp();
        make_tree();
    }
};

TEST_F(NodeProgramTest, AnswersDetectsAnsiWithRipGreetsAndWaitsAgain)
{
    NODEPROCESS p = start({});
    unsigned port = wait_waiting(p, 1, START_MS);
    ASSERT_NE(port, 0u);
    CALLERSCRIPT s;
    s.answer_rip = true;
    bool closed = false;
    std::string got = call_node(port, s, CALL_MS, &closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(has(got, "CONNECT 2400/ARQ to Velnor BBS on node 1\r\n\r\n")) << got;
    // The RIP query and the cursor request leave together; call_node answers both, and the RIP
    // answer is what rules out the Avatar probe checked below.
    EXPECT_TRUE(has(got, "\x1b[!\x1b[6n\r"));
    EXPECT_TRUE(has(got, "Detecting ANSI/Avatar/RIP"));
    EXPECT_TRUE(has(got, "Your terminal shows ANSI: use it (Y/n)? "));
    EXPECT_FALSE(has(got, "\x16\x08\x02\x09")) << "a RIP terminal gets no Avatar probe";
    // The first waiting line is still in the file, so the count must be 2 to prove that the node
    // came back from this call.
    EXPECT_NE(wait_waiting(p, 2, CALL_END_MS), 0u);
    EXPECT_TRUE(has(file("BBS/SYSFILES/log.asc"), "VL01 CONNECT 2400/ARQ"));
    EXPECT_EQ(file("BBS/SYSFILES/sysstat.dat").size(), 150u);
    stop(p);
}

// The probe saves the cursor, sends Avatar's move to row 2, column 9, asks for the position, then
// restores the cursor and erases to the end of the line. The scripted reply 2;9 says that the move
// was obeyed.
TEST_F(NodeProgramTest, AvatarTerminalIsFoundByTheCursorProbe)
{
    NODEPROCESS p = start({});
    unsigned port = wait_waiting(p, 1, START_MS);
    ASSERT_NE(port, 0u);
    CALLERSCRIPT s;
    s.answer_avatar = true;
    bool closed = false;
    std::string got = call_node(port, s, CALL_MS, &closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(has(got, "\x1b[s\x16\x08\x02\x09\x1b[6n\x1b[u\x1b[K")) << got;
    // The node shows Yes for the Enter sent at (Y/n). The position must be checked before it is
    // used, because substr throws when given npos.
    size_t answer = got.find("Yes");
    ASSERT_NE(answer, std::string::npos);
    // The screen is cleared in the caller's language: Avatar's form feed.
    EXPECT_TRUE(has(got.substr(answer), "\x0c"));
    EXPECT_FALSE(has(got.substr(answer), "\x1b[2J"));
    stop(p);
}

// The node sends the same probe here, but the script reports row 5, column 1. The cursor did not
// follow the Avatar move, so the screen is cleared with the ANSI sequence instead.
TEST_F(NodeProgramTest, AnsiTerminalWithoutAvatar)
{
    NODEPROCESS p = start({});
    unsigned port = wait_waiting(p, 1, START_MS);
    ASSERT_NE(port, 0u);
    CALLERSCRIPT s;
    bool closed = false;
    std::string got = call_node(port, s, CALL_MS, &closed);
    EXPECT_TRUE(closed);
    size_t answer = got.find("Yes");
    ASSERT_NE(answer, std::string::npos) << got;
    EXPECT_TRUE(has(got, "\x1b[s\x16\x08\x02\x09\x1b[6n"));
    EXPECT_TRUE(has(got.substr(answer), "\x1b[2J"));
    stop(p);
}

TEST_F(NodeProgramTest, WithoutDetectionTheCallerIsAsked)
{
    // The complement is computed as an int, so it is cast back to the width of the flags byte.
    edit_config([](CONFIG& c) { c.flags2 &= uint8_t(~CFGF2_DETECT_TERMINAL); });
    NODEPROCESS p = start({"-N2"});
    unsigned port = wait_waiting(p, 1, START_MS);
    ASSERT_NE(port, 0u);
    CALLERSCRIPT s;
    // The question differs from the one after detection, so the script waits for another text and
    // answers n instead of Enter.
    s.key_at = "colour";
    s.key = "n";
    bool closed = false;
    std::string got = call_node(port, s, CALL_MS, &closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(has(got, "on node 2")) << got;
    EXPECT_TRUE(has(got, "Does your terminal show ANSI colour"));
    EXPECT_FALSE(has(got, "Detecting ANSI"));
    EXPECT_NE(wait_waiting(p, 2, CALL_END_MS), 0u);
    EXPECT_EQ(file("BBS/SYSFILES/sysstat.2").size(), 150u);
    // file gives an empty string for a missing file too; node 2 must leave the file of node 1
    // without content.
    EXPECT_TRUE(file("BBS/SYSFILES/sysstat.dat").empty());
    stop(p);
}

TEST_F(NodeProgramTest, InternalUartDriverAnswersTheSameCall)
{
    edit_config([](CONFIG& c) { c.flags |= CFGF_FORCE_INTERNAL; });
    NODEPROCESS p = start({});
    unsigned port = wait_waiting(p, 1, START_MS);
    ASSERT_NE(port, 0u);
    CALLERSCRIPT s;
    s.answer_rip = true;
    bool closed = false;
    std::string got = call_node(port, s, CALL_MS, &closed);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(has(got, "CONNECT 2400/ARQ to Velnor BBS on node 1")) << got;
    EXPECT_TRUE(has(got, "Your terminal shows ANSI: use it (Y/n)? "));
    stop(p);
}

// One run and the exit code it must give. wait_exit reports a time-out or a signal as -1, which
// matches none of the cases.
struct EXITCASE {
    std::vector<std::string> args;
    int errorlevel;
};

TEST_F(NodeProgramTest, SingleCallRunsEndWithTheirErrorlevels)
{
    // Without -E the expected errorlevel is 0, otherwise it is the number after -E. The cases
    // share one tree and run one after the other.
    const EXITCASE cases[] = {
        // A local logon of "/L <alias>" with no such user ends the call.
        {{"-L", "-E7", "/L", "Nobody"}, 7},
        {{"-L", "/l", "Nobody"}, 0},
        {{"-B2400"}, 0},
        {{"EVENTS", "-E4"}, 4},
        {{"IMPORT", "-E2"}, 2},
        {{"CONFIG"}, 0},
        {{"-L", "-E6", "-Z", "FOOBAR", "/L", "Nobody"}, 6},
    };
    for (const EXITCASE& c : cases) {
        NODEPROCESS p = start(c.args);
        // -B2400 hands over a call whose caller is not there: carrier loss.
        EXPECT_EQ(wait_exit(p, CALL_END_MS), c.errorlevel) << c.args[0];
        stop(p);
    }
}

// The variable names this test's own process, which is surely alive. The refusal ends with 0,
// unlike the failed starts below, and must leave the tree untouched.
TEST_F(NodeProgramTest, StartedBelowASwappedOutCopyItRefuses)
{
    std::string before = snapshot();
    NODEPROCESS p = start({}, {"VLNRSWAP=" + std::to_string(getpid()) + ":VELNOR"});
    EXPECT_EQ(wait_exit(p, START_MS), 0);
    std::ifstream in(p.out_path);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(out, "Velnor is already running. Type 'EXIT' to return.\n");
    stop(p);
    EXPECT_EQ(snapshot(), before);
}

// The node must still find the configuration of its own tree: only a run that gets as far as the
// logon ends with the 5 from -E5.
TEST_F(NodeProgramTest, VlnrrunWithoutBlankIsIgnored)
{
    NODEPROCESS p = start({"-L", "-E5", "/L", "Nobody"}, {"VLNRRUN=C:\\NOWHERE\\CONFIG.DAT"});
    EXPECT_EQ(wait_exit(p, START_MS), 5);
    stop(p);
}

// 256 is the first number above the limit of 255.
TEST_F(NodeProgramTest, NodeOutOfRangeChangesNothing)
{
    std::string before = snapshot();
    NODEPROCESS p = start({"-N256"});
    EXPECT_EQ(wait_exit(p, START_MS), 1);
    std::ifstream in(p.out_path);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(out, "Only 255 nodes allowed in this version\n");
    stop(p);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(NodeProgramTest, ShortOrMissingConfigurationIsAFailedStartThatChangesNothing)
{
    std::string raw = file("CONFIG.DAT");
    // Opening for output empties the file first, so exactly 4000 bytes remain. The snapshot comes
    // after this, or the test's own change would count as the node's.
    std::ofstream(root + "/CONFIG.DAT", std::ios::binary).write(raw.data(), 4000);
    std::string before = snapshot();
    // Without a console nobody can fill in the configuration form, and a
    // start without a configuration has failed: errorlevel 1.
    NODEPROCESS p = start({});
    EXPECT_EQ(wait_exit(p, START_MS), 1);
    std::ifstream in(p.out_path);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(has(out, "4000")) << out;
    stop(p);
    EXPECT_EQ(snapshot(), before);
    NODEPROCESS q = start({"-CC:\\MISSING.DAT"});
    EXPECT_EQ(wait_exit(q, START_MS), 1);
    stop(q);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(NodeProgramTest, SecondProcessForTheSameNodeRefuses)
{
    NODEPROCESS a = start({"-N3"});
    // The first node must be up before the second starts, otherwise either of the two could be the
    // one refused.
    ASSERT_NE(wait_waiting(a, 1, START_MS), 0u);
    NODEPROCESS b = start({"-N3"});
    EXPECT_EQ(wait_exit(b, START_MS), 1);
    std::ifstream in(b.out_path);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(out, "Node 3 is already running\n");
    // Node 4 starts in the same tree while node 3 runs, so the refusal concerns the node number
    // and not the directory.
    NODEPROCESS c = start({"-N4"});
    EXPECT_NE(wait_waiting(c, 1, START_MS), 0u);
    stop(b);
    stop(c);
    stop(a);
}

TEST_F(NodeProgramTest, InitRunMakesTheFirstUserFromTheSetting)
{
    // The argument reaches the program as /INIT followed by one backslash. The password comes from
    // the environment, as there is no console to ask at.
    NODEPROCESS p = start({"/INIT\\"}, {"VLNR_SYSOP_PASSWORD=Tulip7"});
    EXPECT_EQ(wait_exit(p, START_MS), 0);
    stop(p);
    std::string user = file("BBS/SYSFILES/USERREC");
    EXPECT_EQ(user.size(), 534u);
    // The password must not stand in the user record as plain text.
    EXPECT_FALSE(has(user, "Tulip7"));
    EXPECT_EQ(file("BBS/SYSFILES/userrec.idx").size(), 10u);
}

}  // namespace
