// Doors from a menu key of the real node program, called by a real telnet
// client: the caller sees the door, the door gets its data file and the
// caller's aliases as single arguments, a hang-up ends the door with all it
// started and the node answers the next call.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "layouts/doorstat.h"
#include "tests/session/doors/door_checks.h"
#include "tests/session/e2e/board.h"
#include "tests/support/real_wait.h"
#include "tests/support/short_program_name.h"

namespace {

const std::string DOOR_BINARY = VL_BINARY_DIR "/bin/vl_test_door";

class DoorCallTest : public BoardTest {
protected:
    std::string temp_dir() const { return root + "/BBS/VLNREMP"; }

    // What the door leaves for the test lands in the board's root, which
    // the node does not empty at the end of the call.
    void SetUp() override
    {
        BoardTest::SetUp();
        setenv("VL_DOOR_COPIES", root.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("VL_DOOR_COPIES");
        BoardTest::TearDown();
    }

    // The shipped menus with door keys added to the main menu: D shows the
    // door data file and the caller's name, H starts a family and waits.
    void add_door_keys()
    {
        // The door under a short name in the board's tree: a program's path
        // holds 127 characters.
        std::string door = short_program_name(root, "door", DOOR_BINARY);
        ASSERT_NE(door, "");
        std::string keys = "501 | D | \"#Test Door\"" + door + " %D5 show 5 %F %L %S\"5:\\DOORSYS\" | | (D) Door\n";
        keys += "501 | H | \"%Family\"" + door + " %D5 family 0 | | (H) Hang-up door\n";
        keys += "501 | R | " + door + " %D5 return 0 | | (R) RETURN.INF door\n";
        add_menu_lines("00-top.txt", keys);
    }

    // A board with the door keys, a caller on file (after another user when
    // other_first) and node 0 waiting; the
    // caller logs on and presses key (door_key.exp with the rest of args).
    // The expect step it stopped at (0: all seen).
    int call_door(NODERUN& node, const char* name, const std::string& transcript,
                  const std::vector<std::string>& key_and_steps, bool other_first = false)
    {
        lay_tree();
        add_door_keys();
        if (other_first) add_user("Other One", "secret", 30);
        add_user(name, "secret", 20);
        if (!start_node(node, 0)) return -1;
        std::vector<std::string> args{name, "secret"};
        args.insert(args.end(), key_and_steps.begin(), key_and_steps.end());
        return run_caller("../doors/e2e/door_key.exp", node.port, transcript, args);
    }
};

}  // namespace

TEST_F(DoorCallTest, AMenuKeyRunsTheDoorOnTheCallersLine)
{
    NODERUN node;
    std::string transcript = root + "/door.log";
    int step = call_door(node, "Ann -rf $(id);x", transcript, {"d", "Bye from the test door", "stay"});
    ASSERT_GE(step, 0) << read(node.err_path);
    EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
    EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    stop_node(node);
    std::string seen = read(transcript);
    ASSERT_EQ(step, 0) << seen;
    EXPECT_NE(seen.find("Hello from the test door\r\n"), std::string::npos);
    // The caller is told the door's name, no placeholder of the prompt file.
    EXPECT_TRUE(has_row(screens_rows(seen), "Running Test Door, please wait...")) << seen;
    EXPECT_EQ(seen.find("/DATA"), std::string::npos) << seen;
    // The alias reaches the door as its first word and the rest, unchanged.
    EXPECT_NE(seen.find("[Ann]\r\n[-rf $(id);x]\r\n"), std::string::npos) << seen;

    // DOOR.SYS as doorfmts.txt describes it, field by field; deleted after.
    std::vector<std::string> sys = crlf_lines(read(root + "/DOOR.SYS.copy"));
    ASSERT_EQ(sys.size(), 52u);
    EXPECT_EQ(sys[0], "COM1:");
    EXPECT_EQ(sys[3], "1");
    EXPECT_EQ(sys[9], "Ann -rf $(id);x");
    EXPECT_EQ(sys[10], "Springfield, IL");
    EXPECT_EQ(sys[11], "555-000-1111");
    EXPECT_EQ(sys[13], "");
    EXPECT_EQ(sys[14], "20");
    EXPECT_EQ(sys[19], "GR");
    EXPECT_EQ(sys[20], "24");
    EXPECT_EQ(sys[34], "Ann Sysop");
    struct stat st;
    EXPECT_NE(stat((temp_dir() + "/DOOR.SYS").c_str(), &st), 0);
    EXPECT_NE(stat((temp_dir() + "/return.inf").c_str(), &st), 0);

    // The run is logged and counted; the errorlevel needs no error entry.
    std::string log = read(sysfiles + "/log.asc");
    EXPECT_NE(log.find("Ran \"#Test Door\""), std::string::npos) << log;
    EXPECT_EQ(read(sysfiles + "/errorlog.asc").find("Unable to run"), std::string::npos);
    std::vector<DOORSTAT> stats = door_stat_records(read(sysfiles + "/doorstat.dat"));
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_STREQ(stats[0].name, "Test Door");
    EXPECT_EQ(stats[0].runs, 1);
}

TEST_F(DoorCallTest, HangingUpEndsTheDoorAndItsGrandchildAndTheNodeAnswersAgain)
{
    NODERUN node;
    std::string transcript = root + "/hangup.log";
    int step = call_door(node, "Hal Hangup", transcript, {"h", "FAMILY READY", "hangup"});
    auto hung_up = std::chrono::steady_clock::now();
    ASSERT_EQ(step, 0) << read(transcript);
    int door_pid = 0, grandchild = 0;
    ASSERT_TRUE(poll_real_until(
        [&] { return std::sscanf(read(root + "/family.pids").c_str(), "%d %d", &door_pid, &grandchild) == 2; }));
    ASSERT_TRUE(poll_real_until([&] { return process_gone(door_pid) && process_gone(grandchild); },
                                std::chrono::milliseconds(5), std::chrono::seconds(30)));
    EXPECT_LT(std::chrono::steady_clock::now() - hung_up, std::chrono::seconds(1));
    ASSERT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    EXPECT_NE(read(sysfiles + "/log.asc").find("HUNG UP"), std::string::npos);

    // The next caller gets the node.
    int again = run_caller("../doors/e2e/door_key.exp", node.port, root + "/again.log",
                           {"Hal Hangup", "secret", "d", "Bye from the test door", "stay"});
    EXPECT_EQ(again, 0) << read(root + "/again.log");
    EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
    EXPECT_TRUE(wait_waiting(node, 3)) << read(node.err_path);
    stop_node(node);
}

TEST_F(DoorCallTest, ReturnInfKeepsWhatTheDoorMayChangeAndNoOtherUserIsTouched)
{
    NODERUN node;
    std::string transcript = root + "/return.log";
    int step = call_door(node, "Rita Return", transcript, {"r", "RETURN.INF changed", "stay"}, true);
    ASSERT_GE(step, 0) << read(node.err_path);
    EXPECT_TRUE(wait_logged_off(1)) << read(sysfiles + "/log.asc");
    EXPECT_TRUE(wait_waiting(node, 2)) << read(node.err_path);
    stop_node(node);
    ASSERT_EQ(step, 0) << read(transcript);
    std::vector<USERREC> u = users();
    ASSERT_EQ(u.size(), 2u);
    // The other user, whom the door named as the caller, is as added.
    EXPECT_STREQ(u[0].alias, "Other One");
    EXPECT_EQ(u[0].money, 0u);
    EXPECT_EQ(u[0].online_sl, 30);
    EXPECT_FALSE(u[0].flags & USERF_EXPERT);
    // The caller has what the door may change, and keeps the rest.
    EXPECT_STREQ(u[1].alias, "Rita Return");
    EXPECT_EQ(u[1].money, 100u);
    EXPECT_TRUE(u[1].flags & USERF_EXPERT);
    EXPECT_FALSE(u[1].flags & USERF_DELETED);
    EXPECT_EQ(u[1].online_sl, 20);
    EXPECT_EQ(u[1].actual_sl, 20);
    EXPECT_EQ(u[1].user_number, 1);
    EXPECT_EQ(u[1].screen_lines, 24);
}
